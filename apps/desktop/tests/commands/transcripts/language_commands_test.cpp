// speech_languages and translation_languages through the router of a set-up application: on the
// linked media module (PocketSphinx's US English model, Apertium's pairs), and on module functions
// that answer what a broken module could.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "pellix_core/json/parse.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

TEST(LanguageCommands, TheLinkedModuleListsWhatIsInstalled)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->call("speech_languages"), R"({"supported":["en-US"],"installed":["en-US"]})");

    // A bare list, not the module's object.
    const std::string translation = app->call("translation_languages");
    ASSERT_TRUE(translation.starts_with("[")) << translation;
    const auto languages = pellix_core::json::parse(translation);
    ASSERT_TRUE(languages && languages->as_array()) << translation;
    std::vector<std::string> texts;
    for (const auto& language : *languages->as_array())
        texts.push_back(language.as_string() ? *language.as_string() : "(not a text)");
    for (const char* expected : {"en", "es"})
        EXPECT_NE(std::ranges::find(texts, expected), texts.end()) << expected << " in " << translation;
    EXPECT_TRUE(std::ranges::is_sorted(texts)) << translation;
}

// What the scripted module functions answer next; none for NULL.
std::optional<std::string>& scripted_reply()
{
    static std::optional<std::string> reply;
    return reply;
}

// Text the linked module's pellix_string_free can release.
char* scripted_answer()
{
    const std::optional<std::string>& reply = scripted_reply();
    return reply ? strdup(reply->c_str()) : nullptr;
}

TEST(LanguageCommands, ABrokenReplyFailsTheCallWhole)
{
    CommandAppOptions options;
    options.bridge.speech_locales = &scripted_answer;
    options.bridge.translation_languages = &scripted_answer;
    auto app = CommandApp::start(options);
    ASSERT_TRUE(app);

    struct Case {
        const char* name;
        const char* command;
        std::optional<std::string> reply;
        std::string answer;
    };
    const Case cases[] = {
        {"no text", "speech_languages", std::nullopt, R"({"message":"platform error: bridge returned nothing"})"},
        {"no text", "translation_languages", std::nullopt, R"({"message":"platform error: bridge returned nothing"})"},
        {"an error object", "speech_languages", R"({"error":"could not encode result"})",
            R"({"message":"platform error: could not encode result"})"},
        {"an error object", "translation_languages", R"({"error":"apertium is broken"})",
            R"({"message":"platform error: apertium is broken"})"},
        // Never half an answer.
        {"no installed list", "speech_languages", R"({"supported":["en-US"]})",
            R"({"message":"serialization error: missing field `installed`"})"},
        {"no languages list", "translation_languages", R"({"installed":["en"]})",
            R"({"message":"serialization error: missing field `languages`"})"},
        {"not JSON", "translation_languages", "[", ""},
        // The lists exactly as the module gives them, empty ones too.
        {"nothing installed", "speech_languages", R"({"supported":["de-DE","en-US"],"installed":[]})",
            R"({"supported":["de-DE","en-US"],"installed":[]})"},
        {"as listed", "translation_languages", R"({"languages":["zh-Hant","de","de"]})", R"(["zh-Hant","de","de"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + ": " + c.name);
        scripted_reply() = c.reply;
        const std::string answer = app->call(c.command);
        if (c.answer.empty())
            EXPECT_TRUE(answer.starts_with(R"({"message":"serialization error: )")) << answer;
        else
            EXPECT_EQ(answer, c.answer);
    }
    EXPECT_TRUE(app->events().empty());
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
