/*
 * Checks how speech models are found on disk and how a requested locale is matched to one of them.
 * Scratch folders filled by `make_model` stand in for an installed model root, and the environment
 * variable points the module at them. The same lookup feeds the locale list and the speech
 * recognition permission, so both must change together when a model appears.
 */
#include "speech/speech_models.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PellixBridge.h"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "speech/locale_match.hpp"

namespace pellix_bridge::speech {
namespace {

namespace fs = std::filesystem;
using pellix_testing::ScopedEnvironment;
using pellix_testing::ScratchFolder;

// A model folder as the packages lay it out, with empty files: enough to be listed.
void make_model(const fs::path& folder, bool with_dictionary = true)
{
    // The folder's name recurs inside it: `en-us` gets `en-us/en-us/mdef` and
    // `en-us/en-us.lm.bin`.
    const std::string name = folder.filename().string();
    fs::create_directories(folder / name);
    pellix_testing::write_content(folder / name / "mdef", "");
    pellix_testing::write_content(folder / (name + ".lm.bin"), "");
    pellix_testing::write_content(folder / (name + "-phone.lm.bin"), "");
    if (with_dictionary)
        pellix_testing::write_content(folder / "cmudict.dict", "");
}

// A name passes with two or three lowercase letters, optionally followed by a hyphen and a
// two-letter region, which comes back in capitals. Anything else, such as `EN-us` or `en_us`, is
// no locale.
TEST(SpeechModels, FolderNamesAreLocales)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"en-us", "en-US"},
        {"fr-fr", "fr-FR"},
        {"de", "de"},
        {"yue-hk", "yue-HK"},
        {"EN-us", std::nullopt},
        {"en-usa", std::nullopt},
        {"en_us", std::nullopt},
        {"english", std::nullopt},
        {"e", std::nullopt},
        {"en-", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, locale] : cases)
        EXPECT_EQ(locale_of_folder_name(name), locale) << name;
}

TEST(SpeechModels, AFolderWithEveryPartIsAModelAndOnlyThat)
{
    ScratchFolder root;
    make_model(root / "fr-fr");
    // Created after `fr-fr` but expected before it: the result is ordered by locale, not by
    // creation.
    make_model(root / "en-us");
    make_model(root / "de-de", false);
    // Has all its parts and fails on its name alone; `de-de` above has a good name but lacks the
    // dictionary.
    make_model(root / "models");
    fs::create_directories(root / "es-es");
    pellix_testing::write_content(root / "it-it", "not a folder");

    const std::vector<SpeechModel> models = installed_models(root.path());
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].locale, "en-US");
    EXPECT_EQ(models[1].locale, "fr-FR");
    // The word model, not the phone model beside it.
    EXPECT_EQ(models[0].language_model, root / "en-us" / "en-us.lm.bin");
    EXPECT_EQ(models[0].acoustic_model, root / "en-us" / "en-us");
    EXPECT_EQ(models[0].dictionary, root / "en-us" / "cmudict.dict");

    // A root that does not exist counts as one without models and is no error.
    EXPECT_TRUE(installed_models(root / "missing").empty());
}

TEST(SpeechModels, TheVariableNamesTheFolderForLocalesAndThePermission)
{
    ScratchFolder root;
    {
        ScopedEnvironment variable(model_root_variable, root.path().string());
        // With no model the permission is 2. Adding one turns it to 0 within the same process, so
        // the answer must not be cached between calls.
        EXPECT_TRUE(installed_locales().empty());
        EXPECT_EQ(pellix_permission_status("speechRecognition"), 2);
        make_model(root / "en-gb");
        EXPECT_EQ(installed_locales(), std::vector<std::string>{"en-GB"});
        EXPECT_EQ(pellix_permission_status("speechRecognition"), 0);
    }
    // The inner scope has ended by now, so the two overrides of the same variable do not overlap.
    ScopedEnvironment unset(model_root_variable, std::nullopt);
    EXPECT_EQ(speech_model_root(), fs::path(default_model_root));
}

// Case is ignored and `_` counts as `-`, but the answer keeps the installed spelling. Without an
// exact match the first installed entry of the same language wins: `en-AU` gives `en-GB` because
// it stands before `en-US`. A request with an empty language part, such as `-US`, matches nothing.
TEST(LocaleMatch, ExactFirstThenTheSameLanguage)
{
    const std::vector<std::string> installed{"de-AT", "en-GB", "en-US", "fr"};
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"en-US", "en-US"},
        {"en_us", "en-US"},
        {"EN-us", "en-US"},
        {"en-GB", "en-GB"},
        {"en", "en-GB"},
        {"en-AU", "en-GB"},
        {"de-DE", "de-AT"},
        {"fr-CA", "fr"},
        {"FR", "fr"},
        {"es-ES", std::nullopt},
        {"e", std::nullopt},
        {"", std::nullopt},
        {"-US", std::nullopt},
        {"_", std::nullopt},
    };
    for (const auto& [requested, expected] : cases)
        EXPECT_EQ(equivalent_locale(requested, installed), expected) << requested;

    // With one English model installed, another region or none at all still leads to it.
    const std::vector<std::string> only_us{"en-US"};
    for (const char* requested : {"en", "en-GB", "en_US"})
        EXPECT_EQ(equivalent_locale(requested, only_us), "en-US") << requested;
    EXPECT_EQ(equivalent_locale("en-US", std::vector<std::string>{}), std::nullopt);
}

} // namespace
} // namespace pellix_bridge::speech
