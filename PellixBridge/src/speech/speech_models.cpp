/*
 * Finds complete speech models on disk and derives each one's locale from its folder name.
 * installed_models walks the direct subfolders of a root and hands each to model_in_folder, which
 * gives a model only when the name and the three parts all fit. File system errors are collected
 * in error codes and taken as absence, so an unreadable folder yields nothing instead of throwing.
 * No result is cached, so each call reads the disk again.
 */
#include "speech/speech_models.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace pellix_bridge::speech {
namespace {

namespace fs = std::filesystem;

// Only lower-case ASCII letters pass, so a folder called "en-US" is refused while "en-us" is
// taken.
bool all_letters(std::string_view text, std::size_t lowest, std::size_t highest)
{
    return text.size() >= lowest && text.size() <= highest
        && std::ranges::all_of(text, [](char c) { return c >= 'a' && c <= 'z'; });
}

bool is_regular(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// An acoustic model folder is recognised by its model definition file.
std::optional<fs::path> acoustic_model_in(const fs::path& folder)
{
    std::error_code error;
    // A subfolder repeating the folder's own name, as in en-us/en-us, wins over all other
    // candidates.
    const fs::path named = folder / folder.filename();
    if (is_regular(named / "mdef"))
        return named;
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && is_regular(it->path() / "mdef"))
            candidates.push_back(it->path());
    }
    if (candidates.empty())
        return std::nullopt;
    // Directory order is unspecified; sorting makes the choice the same on each run.
    std::ranges::sort(candidates);
    return candidates.front();
}

// The folder's own "<name>.lm.bin" (or ".lm") first; a phone model beside it ("-phone") is no word
// model and never chosen.
std::optional<fs::path> file_with_suffix(const fs::path& folder, std::string_view suffix)
{
    // The suffix is joined to the name as text, because "/" would make it a path component of its
    // own.
    const fs::path named = folder / (folder.filename().string() + std::string(suffix));
    if (is_regular(named))
        return named;
    std::vector<fs::path> candidates;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(suffix) && !name.ends_with("-phone" + std::string(suffix)) && is_regular(it->path()))
            candidates.push_back(it->path());
    }
    if (candidates.empty())
        return std::nullopt;
    std::ranges::sort(candidates);
    return candidates.front();
}

} // namespace

fs::path speech_model_root()
{
    const char* root = std::getenv(model_root_variable);
    // An empty variable counts as unset.
    if (root != nullptr && *root != '\0')
        return root;
    return fs::path(default_model_root);
}

std::optional<std::string> locale_of_folder_name(std::string_view name)
{
    const std::size_t dash = name.find('-');
    // Without a dash the length is npos, which takes the whole name.
    const std::string_view language = name.substr(0, dash);
    if (!all_letters(language, 2, 3))
        return std::nullopt;
    if (dash == std::string_view::npos)
        return std::string(language);
    // All that follows the first dash is the region, so "en-us-x" fails on the four characters
    // "us-x".
    const std::string_view region = name.substr(dash + 1);
    if (!all_letters(region, 2, 2))
        return std::nullopt;
    std::string locale(language);
    locale += '-';
    for (char c : region)
        locale += static_cast<char>(c - 'a' + 'A');
    return locale;
}

std::optional<SpeechModel> model_in_folder(const fs::path& folder)
{
    auto locale = locale_of_folder_name(folder.filename().string());
    if (!locale)
        return std::nullopt;
    auto acoustic = acoustic_model_in(folder);
    auto language = file_with_suffix(folder, ".lm.bin");
    // A name ending in ".lm.bin" does not end in ".lm", so the two searches never pick the same
    // file.
    if (!language)
        language = file_with_suffix(folder, ".lm");
    auto dictionary = file_with_suffix(folder, ".dict");
    if (!acoustic || !language || !dictionary)
        return std::nullopt;
    return SpeechModel{std::move(*locale), std::move(*acoustic), std::move(*language), std::move(*dictionary)};
}

std::vector<SpeechModel> installed_models(const fs::path& root)
{
    std::vector<SpeechModel> models;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        // An error here concerns this entry alone: increment sets the code anew before the loop
        // tests it.
        if (!it->is_directory(error))
            continue;
        if (auto model = model_in_folder(it->path()))
            models.push_back(std::move(*model));
    }
    std::ranges::sort(models, {}, &SpeechModel::locale);
    return models;
}

std::vector<std::string> installed_locales()
{
    std::vector<std::string> locales;
    for (SpeechModel& model : installed_models(speech_model_root()))
        locales.push_back(std::move(model.locale));
    return locales;
}

} // namespace pellix_bridge::speech
