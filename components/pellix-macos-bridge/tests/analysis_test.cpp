/*
 * Tests audio_tracks, mic_levels and face_track against a fake module that records the path it
 * gets and answers with a prepared reply. The three wrappers share one fake function, so the tests
 * tell them apart by how they decode the reply. The recorded paths and the fake module's state
 * outlive a single test, so reset() has to run before the calls being checked. Failure cases
 * common to the wrappers are kept in one table and run through expect_failures.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_module.hpp"
#include "pellix_macos_bridge/analysis.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_core::ErrorKind;
using testing::fake_issue;
using testing::fake_module;
using testing::reset_fake_module;

struct PathCalls {
    std::vector<std::string> paths;
};

// A function-local static, because the fake is a plain C function pointer and has no context
// argument through which a test could pass its own recorder.
PathCalls& path_calls()
{
    static PathCalls calls;
    return calls;
}

char* fake_path_call(const char* path)
{
    // Copies the bytes up to the first NUL, so the record holds just what a C callee would see and
    // does not depend on the caller's buffer.
    path_calls().paths.emplace_back(path);
    return fake_issue();
}

BridgeApi analysis_api()
{
    // The base table lacks these three functions, as the last test relies on; they are filled in
    // here on a local copy.
    BridgeApi api = testing::fake_api();
    api.audio_tracks = &fake_path_call;
    api.mic_levels = &fake_path_call;
    api.face_track = &fake_path_call;
    return api;
}

// Sets the next reply and forgets earlier paths. A nullopt reply stands for a module that returns
// nothing.
void reset(std::optional<std::string> reply)
{
    reset_fake_module(std::move(reply));
    path_calls() = PathCalls{};
}

struct ErrorCase {
    std::string name;
    std::optional<std::string> reply;
    ErrorKind kind;
    // Left empty when only the error kind is to be checked.
    std::string message;
};

// Failures both wrappers share; the texts of core JSON errors are the reader's, so only their kind
// is checked where the reader writes them.
const ErrorCase shared_failures[] = {
    {"no reply", std::nullopt, ErrorKind::Platform, "bridge returned nothing"},
    {"module error", R"({"error":"not a regular file"})", ErrorKind::Platform, "not a regular file"},
    {"not JSON", "tracks", ErrorKind::Serialization, ""},
};

// Runs `call` once per case with the case's reply and checks the error it gives.
template <class Call>
void expect_failures(const std::vector<ErrorCase>& cases, Call call)
{
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.reply);
        const auto result = call();
        // A failed ASSERT leaves this helper only: the remaining cases are skipped, but the
        // calling test carries on after the call.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), c.kind);
        if (!c.message.empty()) {
            EXPECT_EQ(result.error().message(), c.message);
        }
        // Holds on the error paths too: a reply that cannot be decoded still has to be given back
        // to the module.
        EXPECT_EQ(fake_module().released, fake_module().issued);
    }
}

TEST(AudioTracks, ReadsTheTracksInTheModulesOrder)
{
    struct Case {
        std::string name;
        std::string reply;
        std::vector<AudioTrackInfo> tracks;
    };
    // The duration written as the integer 3 has to read as 3.0, a channel count of 0 is valid, and
    // the unknown member "extra" is ignored.
    const Case cases[] = {
        {"system then microphone", R"({"tracks":[{"channels":2,"duration":3.05},{"channels":1,"duration":3}]})",
            {{2, 3.05}, {1, 3.0}}},
        {"unknown channels", R"({"tracks":[{"channels":0,"duration":1.5,"extra":true}]})", {{0, 1.5}}},
        {"no audio", R"({"tracks":[]})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.reply);
        const auto tracks = audio_tracks(analysis_api(), "/b/recording.mov");
        ASSERT_TRUE(tracks.has_value()) << tracks.error().display();
        EXPECT_EQ(*tracks, c.tracks);
        EXPECT_EQ(path_calls().paths, (std::vector<std::string>{"/b/recording.mov"}));
        EXPECT_EQ(fake_module().released, fake_module().issued);
    }
}

TEST(AudioTracks, FailsOnAnyReplyThatIsNoTrackList)
{
    std::vector<ErrorCase> cases(std::begin(shared_failures), std::end(shared_failures));
    cases.push_back({"missing tracks", R"({"levels":[]})", ErrorKind::Serialization, ""});
    cases.push_back({"negative channels", R"({"tracks":[{"channels":-1,"duration":1}]})", ErrorKind::Serialization, ""});
    cases.push_back({"missing duration", R"({"tracks":[{"channels":1}]})", ErrorKind::Serialization, ""});
    expect_failures(cases, [] { return audio_tracks(analysis_api(), "/b/recording.mov"); });
}

TEST(MicLevels, ReadsTheLevelsAsThirtyTwoBitFloats)
{
    reset(R"({"levels":[-61.2,-58.0,-120.0,0.0]})");
    const auto levels = mic_levels(analysis_api(), "/b/recording.mov");
    ASSERT_TRUE(levels.has_value()) << levels.error().display();
    // Exact comparison with float literals: the decimal -61.2 has to arrive as the same 32-bit
    // value as -61.2F.
    EXPECT_EQ(*levels, (std::vector<float>{-61.2F, -58.0F, -120.0F, 0.0F}));

    std::vector<ErrorCase> cases(std::begin(shared_failures), std::end(shared_failures));
    cases.push_back({"missing levels", R"({"tracks":[]})", ErrorKind::Serialization, ""});
    cases.push_back({"a level that is text", R"({"levels":["loud"]})", ErrorKind::Serialization, ""});
    expect_failures(cases, [] { return mic_levels(analysis_api(), "/b/recording.mov"); });
}

TEST(FaceTrack, ReadsEverySampleAndRefusesAnIncompleteOne)
{
    // The second sample lists its members in another order and adds an unknown "z", so it passes
    // only if members are matched by name. The expected values below are in the order t, x, y,
    // size.
    reset(R"({"samples":[{"t":0,"x":0.25,"y":0.5,"size":0.55},{"size":0.5,"t":200.0,"y":0.4,"x":0.3,"z":1}]})");
    const auto samples = face_track(analysis_api(), "/b/webcam.mov");
    ASSERT_TRUE(samples.has_value()) << samples.error().display();
    EXPECT_EQ(*samples, (std::vector<FaceSample>{{0, 0.25, 0.5, 0.55}, {200, 0.3, 0.4, 0.5}}));
    EXPECT_EQ(path_calls().paths, (std::vector<std::string>{"/b/webcam.mov"}));

    std::vector<ErrorCase> cases(std::begin(shared_failures), std::end(shared_failures));
    // The j delimiter is needed because the message contains a closing parenthesis followed by a
    // quote, which would end a plain raw string early.
    cases.push_back({"cascade missing", R"j({"error":"face detection data is missing (install opencv-data)"})j",
        ErrorKind::Platform, "face detection data is missing (install opencv-data)"});
    cases.push_back({"missing samples", R"({"levels":[]})", ErrorKind::Serialization, ""});
    cases.push_back({"a sample without size", R"({"samples":[{"t":0,"x":0.5,"y":0.5}]})", ErrorKind::Serialization, ""});
    cases.push_back({"a time that is text", R"({"samples":[{"t":"0","x":0.5,"y":0.5,"size":0.1}]})",
        ErrorKind::Serialization, ""});
    expect_failures(cases, [] { return face_track(analysis_api(), "/b/webcam.mov"); });
}

TEST(AnalysisPaths, ANulIsRefusedBeforeAnyCallAndOtherBytesPassUnchanged)
{
    // One reply carries all three lists, so each wrapper finds its own member and ignores the
    // other two.
    reset(R"({"tracks":[],"levels":[],"samples":[]})");
    // The explicit length of 17 keeps the bytes after the NUL; built from the literal alone, the
    // string would end after the 6 bytes of "/b/rec".
    const std::string with_nul("/b/rec\0ording.mov", 17);
    EXPECT_EQ(audio_tracks(analysis_api(), with_nul).error(), pellix_core::CoreError::invalid_input("path contains NUL"));
    EXPECT_EQ(mic_levels(analysis_api(), with_nul).error(), pellix_core::CoreError::invalid_input("path contains NUL"));
    EXPECT_EQ(face_track(analysis_api(), with_nul).error(), pellix_core::CoreError::invalid_input("path contains NUL"));
    // Shows that the refusal came from the wrappers themselves, before the module was called with
    // a shortened path.
    EXPECT_TRUE(path_calls().paths.empty());

    // A Latin-1 name is a real file name on Linux; repairing it would name another file.
    const std::string latin1 = "/b/caf\xe9/recording.mov";
    ASSERT_TRUE(audio_tracks(analysis_api(), latin1).has_value());
    ASSERT_TRUE(mic_levels(analysis_api(), latin1).has_value());
    ASSERT_TRUE(face_track(analysis_api(), latin1).has_value());
    EXPECT_EQ(path_calls().paths, (std::vector<std::string>{latin1, latin1, latin1}));
}

TEST(AnalysisFunctions, AModuleWithoutThemIsAPlatformError)
{
    reset(R"({"tracks":[]})");
    const BridgeApi api = testing::fake_api();
    EXPECT_EQ(audio_tracks(api, "/m.mov").error().message(), "the media module does not provide pellix_audio_tracks");
    EXPECT_EQ(mic_levels(api, "/m.mov").error().message(), "the media module does not provide pellix_mic_levels");
    EXPECT_EQ(face_track(api, "/m.mov").error().message(), "the media module does not provide pellix_face_track");
}

} // namespace
} // namespace pellix_macos_bridge::ffi
