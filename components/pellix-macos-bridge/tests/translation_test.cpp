/*
 * Checks the three translation calls against a fake module: the exact JSON sent for a language
 * pair, and how each reply becomes a value or an error. start() sets the next reply and empties
 * the request list, the call under test runs, and the recorded requests and the released strings
 * are then compared. Most cases sit in tables whose rows hold either an expected value or a
 * Failure, the latter checked by expect_failure. The last test uses a module without the
 * translation functions.
 */
#include "pellix_macos_bridge/translation.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_module.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_core::ErrorKind;
using testing::fake_api;
using testing::fake_issue;
using testing::fake_module;
using testing::reset_fake_module;

// The request texts the fake module was handed, in order.
std::vector<std::string>& requests()
{
    static std::vector<std::string> seen;
    return seen;
}

// Status and translate write to the same request list, so a test that finds exactly one entry also
// knows the other function was not called. The languages call takes no request and records
// nothing.
BridgeApi translation_api()
{
    BridgeApi api = fake_api();
    api.translation_languages = [] { return fake_issue(); };
    api.translation_status = [](const char* request) {
        requests().emplace_back(request);
        return fake_issue();
    };
    api.translate = [](const char* request) {
        requests().emplace_back(request);
        return fake_issue();
    };
    return api;
}

void start(std::optional<std::string> reply)
{
    reset_fake_module(std::move(reply));
    requests().clear();
}

// An empty message means that only the kind is compared, for errors whose wording is not fixed
// here. Rows that expect success leave this as {}, and it is not read.
struct Failure {
    ErrorKind kind;
    std::string message;
};

template <class T>
void expect_failure(const pellix_core::Result<T>& answer, const Failure& expected)
{
    // Stops before error() is asked of an answer that holds a value. ASSERT returns from this
    // helper only, so the calling test carries on with its remaining checks.
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), expected.kind);
    if (!expected.message.empty()) {
        EXPECT_EQ(answer.error().message(), expected.message);
    }
}

TEST(Translate, SendsThePairAndTextsAndWantsOneTranslationEach)
{
    struct Case {
        const char* name;
        std::optional<std::string> reply;
        // Set when the call should succeed; nullopt sends the row to expect_failure.
        std::optional<std::vector<std::string>> texts;
        Failure failure;
    };
    // Three texts are sent, so replies with two or four are refused even though they parse. An
    // empty string counts as a translation: "uno", "", "tres" is accepted as three. A number in
    // the list is an error and is not turned into text.
    const Case cases[] = {
        {"as many as sent", R"({"texts":["uno","","tres"]})", std::vector<std::string>{"uno", "", "tres"}, {}},
        {"unknown keys are ignored", R"({"texts":["a","b","c"],"took":1.5})", std::vector<std::string>{"a", "b", "c"},
            {}},
        {"one text short", R"({"texts":["uno",""]})", std::nullopt,
            {ErrorKind::Platform, "translation returned a different number of lines"}},
        {"one text too many", R"({"texts":["a","b","c","d"]})", std::nullopt,
            {ErrorKind::Platform, "translation returned a different number of lines"}},
        {"the module's error", R"({"error":"invalid translation request"})", std::nullopt,
            {ErrorKind::Platform, "invalid translation request"}},
        {"no reply", std::nullopt, std::nullopt, {ErrorKind::Platform, "bridge returned nothing"}},
        {"not JSON", "texts", std::nullopt, {ErrorKind::Serialization, ""}},
        {"a number among the texts", R"({"texts":["a",2,"c"]})", std::nullopt, {ErrorKind::Serialization, ""}},
        {"no texts", R"({"text":["a","b","c"]})", std::nullopt, {ErrorKind::Serialization, ""}},
    };
    const BridgeApi api = translation_api();
    // The empty text must be sent too, or later translations would move up a place. The quotes and
    // the newline in the third one test the JSON escaping.
    const std::vector<std::string> texts{"one", "", "three \"3\"\n"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.reply);
        const auto answer = translate(api, "en-US", "es", texts);
        if (c.texts) {
            ASSERT_TRUE(answer.has_value()) << answer.error().display();
            EXPECT_EQ(*answer, *c.texts);
        } else {
            expect_failure(answer, c.failure);
        }
        // Compared as raw text, so key order, the lack of spaces and the escapes all count. It
        // also holds for the failing rows: the request goes out once and is not repeated after a
        // bad reply.
        EXPECT_EQ(requests(),
            std::vector<std::string>{R"({"source":"en-US","target":"es","texts":["one","","three \"3\"\n"]})"});
        // Strings the module hands out must be given back on the error paths as well.
        EXPECT_EQ(fake_module().released, fake_module().issued);
    }
}

TEST(TranslationStatus, ReadsTheModulesNameOrFails)
{
    struct Case {
        const char* name;
        std::optional<std::string> reply;
        std::optional<TranslationStatus> status;
        Failure failure;
    };
    // A status name without a matching TranslationStatus, such as "pending", is a Serialization
    // error and is not mapped to Unsupported. The module's own "error" text comes through
    // unchanged as a Platform error.
    const Case cases[] = {
        {"installed", R"({"status":"installed"})", TranslationStatus::Installed, {}},
        {"supported", R"({"status":"supported"})", TranslationStatus::Supported, {}},
        {"unsupported", R"({"status":"unsupported"})", TranslationStatus::Unsupported, {}},
        {"a status the core does not know", R"({"status":"pending"})", std::nullopt, {ErrorKind::Serialization, ""}},
        {"the module's error", R"({"error":"invalid request"})", std::nullopt,
            {ErrorKind::Platform, "invalid request"}},
        {"no reply", std::nullopt, std::nullopt, {ErrorKind::Platform, "bridge returned nothing"}},
    };
    const BridgeApi api = translation_api();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.reply);
        const auto answer = translation_status(api, "en", "ca");
        if (c.status) {
            ASSERT_TRUE(answer.has_value()) << answer.error().display();
            EXPECT_EQ(*answer, *c.status);
        } else {
            expect_failure(answer, c.failure);
        }
        // The pair is sent in the order source, target, with no texts.
        EXPECT_EQ(requests(), std::vector<std::string>{R"({"source":"en","target":"ca"})"});
        EXPECT_EQ(fake_module().released, fake_module().issued);
    }
}

TEST(TranslationLanguages, GivesTheModulesList)
{
    const BridgeApi api = translation_api();
    start(R"({"languages":["en","es"]})");
    EXPECT_EQ(translation_languages(api).value(), (std::vector<std::string>{"en", "es"}));
    // A lone string in place of the list is refused, not wrapped into a list of one.
    start(R"({"languages":"en"})");
    expect_failure(translation_languages(api), {ErrorKind::Serialization, ""});
    EXPECT_EQ(fake_module().released, fake_module().issued);
}

TEST(Translate, AModuleWithoutTheFunctionsFailsPlainly)
{
    // The plain fake_api() is used here because translation_api() would fill in the three
    // functions.
    const BridgeApi api = fake_api();
    // The text list is empty, yet the missing function must still be reported: having nothing to
    // translate does not count as success here.
    expect_failure(translate(api, "en", "es", {}), {ErrorKind::Platform, "the media module does not provide pellix_translate"});
    expect_failure(translation_status(api, "en", "es"),
        {ErrorKind::Platform, "the media module does not provide pellix_translation_status"});
    expect_failure(translation_languages(api),
        {ErrorKind::Platform, "the media module does not provide pellix_translation_languages"});
}

} // namespace
} // namespace pellix_macos_bridge::ffi
