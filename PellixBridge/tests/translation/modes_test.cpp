/*
 * Follows a translation mode from the text of a listing to the choice for one request: parse_modes
 * keeps well-formed names, minimal_language and language_region bring codes to a common form, and
 * find_mode compares these to pick a mode. Packaged pairs are a separate table that does not
 * depend on any listing. The strict parsing matters because the name of a chosen mode ends up as a
 * command-line argument.
 */
#include "translation/modes.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "translation/language_codes.hpp"
#include "translation/packaged_pairs.hpp"

namespace pellix_bridge::translation {
namespace {

TEST(TranslationModes, ListingKeepsOnlyPlainPairNames)
{
    // The good lines differ in indentation, line ending and variant, so a tab or a carriage return
    // must not end up in a name. The last line has no newline and is still judged.
    const std::vector<Mode> modes = parse_modes(
        "  eng-spa\n"
        "  spa-eng\r\n"
        "\tspa-eng_US\n"
        "  cat-spa_valencia_uni\n"
        "\n"
        // Nothing that could be read as an option or as two arguments is kept.
        "  -d evil\n"
        "  -d-evil\n"
        "  eng-spa -x\n"
        "  eng\n"
        "  english-spa\n"
        "  eng-spa-eng\n"
        "  eng-spa_\n"
        "  eng-spa_U$\n"
        "  ENG-spa\n"
        "  e-spa");
    // A mode keeps its name as listed, since that is what the program is later called with, while
    // its languages are shortened and its variant is put in capitals. The modes stay in listing
    // order.
    const std::vector<Mode> expected{
        {"eng-spa", "en", "es", ""},
        {"spa-eng", "es", "en", ""},
        {"spa-eng_US", "es", "en", "US"},
        {"cat-spa_valencia_uni", "ca", "es", "VALENCIA_UNI"},
    };
    EXPECT_EQ(modes, expected);
    // Both sides of a mode count, and repeats fall away: four modes over three languages give
    // three sorted codes.
    EXPECT_EQ(mode_languages(modes), (std::vector<std::string>{"ca", "en", "es"}));
    EXPECT_TRUE(mode_languages({}).empty());
}

TEST(TranslationModes, LanguagesCompareByTheirPrimarySubtag)
{
    struct Case {
        std::string identifier;
        std::optional<std::string> minimal;
        std::string region;
    };
    // The two functions work independently. The region is whatever follows the first separator, in
    // capitals, so "zh-Hans" yields HANS, and "-d evil" yields "D EVIL" although it has no
    // language at all. A caller must therefore look at the language before relying on the region.
    const Case cases[] = {
        {"en", "en", ""},
        {"en-US", "en", "US"},
        {"en_gb", "en", "GB"},
        {"EN", "en", ""},
        {"eng", "en", ""},
        {"spa", "es", ""},
        {"pt-BR", "pt", "BR"},
        {"zh-Hans", "zh", "HANS"},
        // Codes without a two-letter form stay as they are.
        {"ast", "ast", ""},
        {"hbs", "hbs", ""},
        // Not a language.
        {"", std::nullopt, ""},
        {"e", std::nullopt, ""},
        {"-d evil", std::nullopt, "D EVIL"},
        {"en1", std::nullopt, ""},
        {"toolonglanguage", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(minimal_language(c.identifier), c.minimal);
        EXPECT_EQ(language_region(c.identifier), c.region);
    }
}

TEST(TranslationModes, FindsTheModeForAPairInAnyCodeForm)
{
    // The US variant is listed ahead of the plain spa-eng on purpose: a search that took the first
    // match would answer spa-eng_US for "en", while the expected answer is spa-eng. An exact
    // region comes first, then the mode without a variant, which is why en-AU also gets spa-eng.
    const std::vector<Mode> modes = parse_modes("eng-spa\nspa-eng_US\nspa-eng\nspa-eng_GB\n");
    struct Case {
        const char* source;
        const char* target;
        std::optional<std::string> mode;
    };
    const Case cases[] = {
        {"en", "es", "eng-spa"},
        {"en-US", "es", "eng-spa"},
        {"eng", "spa", "eng-spa"},
        {"EN_gb", "es-MX", "eng-spa"},
        {"es", "en", "spa-eng"},
        {"es", "en-US", "spa-eng_US"},
        {"es", "en-GB", "spa-eng_GB"},
        {"es", "en-AU", "spa-eng"},
        {"en", "ca", std::nullopt},
        {"es", "es", std::nullopt},
        {"-d evil", "es", std::nullopt},
        {"en", "-d evil", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        const std::optional<Mode> mode = find_mode(modes, c.source, c.target);
        // The mode is reduced to its name, keeping "none found" distinct from a mode whose name is
        // empty.
        EXPECT_EQ(mode ? std::optional<std::string>(mode->name) : std::nullopt, c.mode);
    }
    // Without a variant-free mode, the first variant serves any region.
    const std::vector<Mode> variants_only = parse_modes("spa-eng_US\nspa-eng_GB\n");
    EXPECT_EQ(find_mode(variants_only, "es", "en")->name, "spa-eng_US");
    EXPECT_EQ(find_mode(variants_only, "es", "en-GB")->name, "spa-eng_GB");
}

TEST(TranslationModes, PackagedPairsServeBothDirections)
{
    // The pair is asked for in both orders, so a table that holds it once must be searched both
    // ways.
    EXPECT_TRUE(is_packaged_pair("en", "ca"));
    EXPECT_TRUE(is_packaged_pair("ca", "en"));
    EXPECT_TRUE(is_packaged_pair("es", "ast"));
    EXPECT_FALSE(is_packaged_pair("en", "ja"));
    EXPECT_FALSE(is_packaged_pair("en", "fr"));
    EXPECT_FALSE(is_packaged_pair("en", "en"));
}

} // namespace
} // namespace pellix_bridge::translation
