/*
 * Checks how transcribe_track and speech_locales build a request, forward progress and turn the
 * module's JSON reply into a result or an error. The reply is given to reset(), which also clears
 * the recorded calls; the fake functions then hand it out through fake_issue(). After a call the
 * tests compare the result, the recorded request and the issued and released counts, which must
 * match whether the reply could be read or not.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_module.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_macos_bridge/speech.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_core::ErrorKind;
using testing::fake_issue;
using testing::fake_module;
using testing::reset_fake_module;

struct TranscribeCalls {
    std::vector<std::string> requests;
    bool had_callback = false;
};

TranscribeCalls& calls()
{
    static TranscribeCalls recorded;
    return recorded;
}

// Reports progress twice before it returns, passing `context` back untouched, so the caller's
// closure has seen both fractions by the time transcribe_track returns. A null callback is
// recorded and not called.
char* fake_transcribe(const char* request, pellix_progress_fn callback, void* context)
{
    calls().requests.emplace_back(request);
    calls().had_callback = callback != nullptr;
    if (callback != nullptr) {
        callback(0.25, context);
        callback(1.0, context);
    }
    return fake_issue();
}

BridgeApi speech_api()
{
    BridgeApi api = testing::fake_api();
    api.transcribe = &fake_transcribe;
    api.speech_locales = &fake_issue;
    return api;
}

// Needed before each call whose record is checked: requests are appended, so without the clearing
// an earlier call's request would still be counted. nullopt makes the module reply with nothing.
void reset(std::optional<std::string> reply)
{
    reset_fake_module(std::move(reply));
    calls() = TranscribeCalls{};
}

TEST(TranscribeTrack, SendsTheRequestForwardsProgressAndReadsTheResult)
{
    // The reply also covers leniency: "confidence" is a key the result has no place for, the
    // second segment has no "words" and must give an empty list, and its start is the integer 5.
    reset(R"({"locale":"en-US","segments":[)"
          R"({"start":2.01,"end":2.9,"text":"hello world","words":[{"start":2.01,"end":2.4,"text":"hello"},)"
          R"({"start":2.41,"end":2.9,"text":"world"}],"confidence":1},)"
          R"({"start":5,"end":5.5,"text":"hm"}]})");
    std::vector<double> fractions;
    auto result = transcribe_track(speech_api(), "/b/recording.mov", 1, "en_GB", [&](double f) { fractions.push_back(f); });
    ASSERT_TRUE(result) << result.error().display();

    const SpeechResult expected{"en-US",
        {{2.01, 2.9, "hello world", {{2.01, 2.4, "hello"}, {2.41, 2.9, "world"}}}, {5, 5.5, "hm", {}}}};
    // The result's locale is the one in the reply, en-US, although en_GB was asked for.
    EXPECT_EQ(*result, expected);
    EXPECT_EQ(fractions, (std::vector<double>{0.25, 1.0}));
    ASSERT_EQ(calls().requests.size(), 1u);
    // Both sides are parsed first, so spacing in the request text does not matter. The locale must
    // go out as given, underscore included.
    EXPECT_EQ(pellix_core::json::parse_value(calls().requests[0]),
        pellix_core::json::parse_value(R"({"path":"/b/recording.mov","audioTrack":1,"locale":"en_GB"})"));
    EXPECT_EQ(fake_module().released, fake_module().issued);

    reset(R"({"locale":"en-US","segments":[]})");
    ASSERT_TRUE(transcribe_track(speech_api(), "/m.mov", 0, "en-US", ProgressFn()));
    EXPECT_FALSE(calls().had_callback) << "no closure, no callback";
}

TEST(TranscribeTrack, RepliesThatFail)
{
    struct Case {
        std::optional<std::string> reply;
        ErrorKind kind;
        std::string message;
    };
    // A reply with an "error" key becomes a Platform error with that text, while a malformed one
    // is a Serialization error. The missing "end" is tried on a segment and again on a word inside
    // a segment that is itself complete.
    const Case cases[] = {
        {R"({"error":"invalid transcription request"})", ErrorKind::Platform, "invalid transcription request"},
        {R"({"error":"On-device transcription does not support fr-FR yet."})", ErrorKind::Platform,
            "On-device transcription does not support fr-FR yet."},
        {std::nullopt, ErrorKind::Platform, "bridge returned nothing"},
        {R"({"locale":"en-US","segments":[{"start":1,"text":"no end"}]})", ErrorKind::Serialization, "end"},
        {R"({"locale":"en-US","segments":[{"start":1,"end":2,"text":"x","words":[{"start":1,"text":"x"}]}]})",
            ErrorKind::Serialization, "end"},
        {R"({"segments":[]})", ErrorKind::Serialization, "locale"},
        {"not json", ErrorKind::Serialization, ""},
    };
    for (const Case& c : cases) {
        reset(c.reply);
        auto result = transcribe_track(speech_api(), "/m.mov", 0, "en-US", [](double) {});
        ASSERT_FALSE(result) << c.reply.value_or("NULL");
        EXPECT_EQ(result.error().kind(), c.kind) << c.reply.value_or("NULL");
        // Looks for a part of the message only, so a row can name just the missing key. An empty
        // string is found at position 0, which leaves the message of the "not json" row open.
        EXPECT_NE(result.error().message().find(c.message), std::string::npos) << result.error().display();
        EXPECT_EQ(fake_module().released, fake_module().issued);
    }
}

TEST(TranscribeTrack, APathThatIsNotUtf8NeverReachesTheModule)
{
    reset(R"({"locale":"en-US","segments":[]})");
    // In UTF-8 the byte E9 must be followed by two continuation bytes, and "." is not one. The
    // reply set above is a good one, so the failure can only come from the path.
    auto result = transcribe_track(speech_api(), std::string("/b/caf\xE9.mov"), 0, "en-US", [](double) {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::InvalidInput);
    EXPECT_TRUE(calls().requests.empty());

    BridgeApi without = testing::fake_api();
    auto missing = transcribe_track(without, "/m.mov", 0, "en-US", [](double) {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "the media module does not provide pellix_transcribe");
}

TEST(SpeechLocales, ReadsBothLists)
{
    reset(R"({"supported":["en-GB","en-US"],"installed":["en-US"]})");
    auto locales = speech_locales(speech_api());
    ASSERT_TRUE(locales) << locales.error().display();
    EXPECT_EQ(*locales, (SpeechLocales{{"en-GB", "en-US"}, {"en-US"}}));

    // Without "installed" the whole reply is refused rather than read as an empty list.
    reset(R"({"supported":[]})");
    auto partial = speech_locales(speech_api());
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error().kind(), ErrorKind::Serialization);
    EXPECT_EQ(fake_module().released, fake_module().issued);
}

} // namespace
} // namespace pellix_macos_bridge::ffi
