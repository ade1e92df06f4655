// The translation exports with the real Apertium and its English-Spanish and English-Catalan pairs.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PellixBridge.h"
#include "fake_apertium.hpp"
#include "module_reply.hpp"

namespace pellix_bridge::translation {
namespace {

using nlohmann::json;
using testing::taken;

TEST(Apertium, ListsItsLanguagesOnceEachInOrder)
{
    const json reply = taken(pellix_translation_languages());
    const std::vector<std::string> languages = reply.at("languages");
    // The order is checked first because the next check rests on it: in a sorted list equal names
    // are neighbours, so finding no equal neighbours proves that no language is listed twice.
    EXPECT_TRUE(std::ranges::is_sorted(languages));
    EXPECT_EQ(std::ranges::adjacent_find(languages), languages.end());
    EXPECT_NE(std::ranges::find(languages, "en"), languages.end());
    EXPECT_NE(std::ranges::find(languages, "es"), languages.end());
}

TEST(Apertium, TellsInstalledPackagedAndUnknownPairsApart)
{
    struct Case {
        const char* source;
        const char* target;
        const char* status;
    };
    // Three answers are told apart. A pair found in the program's listing is installed, whatever
    // form its codes take: "eng" to "spa" and "en-US" to "es" both mean eng-spa. English to
    // Galician is merely packaged, so it is supported, while a language paired with itself is
    // unsupported.
    const Case cases[] = {
        {"en-US", "es", "installed"},
        {"en", "es-MX", "installed"},
        {"es", "en_GB", "installed"},
        {"eng", "spa", "installed"},
        {"en", "ca", "installed"},
        {"en", "gl", "supported"},
        {"en", "ja", "unsupported"},
        {"en", "en", "unsupported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        const json request{{"source", c.source}, {"target", c.target}};
        EXPECT_EQ(taken(pellix_translation_status(request.dump().c_str())), json({{"status", c.status}}));
    }
}

// Checks words and not whole sentences, since the exact wording belongs to the dictionaries, while
// the number and the places of the texts belong to the module.
TEST(Apertium, TranslatesABatchKeepingEveryTextInItsPlace)
{
    const json request{{"source", "en"}, {"target", "es"},
        {"texts", {"Hello world.", "R&D <b> \"x\" 'y'", "", "The cat is on the table."}}};
    const json reply = taken(pellix_translate(request.dump().c_str()));
    // An error reply has no "texts" key, so the test stops here and prints the reply instead of
    // throwing from at() on the next line.
    ASSERT_TRUE(reply.contains("texts")) << reply.dump();
    const std::vector<std::string> texts = reply.at("texts");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_NE(texts[0].find("Hola"), std::string::npos) << texts[0];
    // The pieces are looked for one by one because the translator may change what stands between
    // them; what matters is that markup characters come back as characters.
    for (const char* kept : {"R&D", "<b>", "\"x\"", "'y'"})
        EXPECT_NE(texts[1].find(kept), std::string::npos) << kept << " in " << texts[1];
    // The empty text still holds its place. Were it dropped, the sentence about the cat would move
    // from index 3 to index 2.
    EXPECT_EQ(texts[2], "");
    EXPECT_NE(texts[3].find("gato"), std::string::npos) << texts[3];
    EXPECT_NE(texts[3].find("mesa"), std::string::npos) << texts[3];
}

TEST(Apertium, ABatchOfTwoHundredIsOneRun)
{
    // The real program behind a stand-in that counts its runs.
    const testing::FakeApertium counter("echo run >> \"$calls\"\nexec /usr/bin/apertium \"$@\"");
    std::vector<std::string> texts;
    for (int index = 0; index < 200; ++index)
        texts.push_back(index % 2 == 0 ? "The dog sleeps." : "I like green apples.");
    const json request{{"source", "en"}, {"target", "es"}, {"texts", texts}};
    const json reply = taken(pellix_translate(request.dump().c_str()));
    ASSERT_TRUE(reply.contains("texts")) << reply.dump();
    // Even places hold the dog and odd ones the apples, so index 0 must speak of "perro" and index
    // 199 of "manzanas"; an answer shifted by one place would swap them.
    const std::vector<std::string> translated = reply.at("texts");
    ASSERT_EQ(translated.size(), 200u);
    EXPECT_NE(translated[0].find("perro"), std::string::npos) << translated[0];
    EXPECT_NE(translated[199].find("manzanas"), std::string::npos) << translated[199];
    EXPECT_EQ(counter.calls(), "run\n");
}

} // namespace
} // namespace pellix_bridge::translation
