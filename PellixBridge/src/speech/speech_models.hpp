#pragma once

// The speech models installed for the recogniser. A model folder named after its locale in lower
// case ("en-us") holds an acoustic model folder, a language model and a pronunciation dictionary;
// each such folder makes the locale ("en-US") installed, and what is installed is all the
// recogniser supports, as nothing can be downloaded.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_bridge::speech {

// Where the models are looked for when PELLIX_SPEECH_MODELS does not name another folder.
inline constexpr std::string_view default_model_root = "/usr/share/pocketsphinx/model";
inline constexpr const char* model_root_variable = "PELLIX_SPEECH_MODELS";

struct SpeechModel {
    std::string locale; // BCP 47, "en-US"
    std::filesystem::path acoustic_model;
    std::filesystem::path language_model;
    std::filesystem::path dictionary;
};

std::filesystem::path speech_model_root();

// The model a folder holds, or none when its name is no locale or a part is missing.
std::optional<SpeechModel> model_in_folder(const std::filesystem::path& folder);

// Every model under `root`, sorted by locale; empty when the folder does not exist.
std::vector<SpeechModel> installed_models(const std::filesystem::path& root);

// The locales of installed_models(speech_model_root()), sorted.
std::vector<std::string> installed_locales();

// The locale identifier of a folder name: "ll-cc" or "ll" (letters, two or three), the region
// upper-cased; none for any other name.
std::optional<std::string> locale_of_folder_name(std::string_view name);

} // namespace pellix_bridge::speech
