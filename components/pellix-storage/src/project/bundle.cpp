/*
 * Names recording bundles, creates their folders and checks the paths that refer to them. A title
 * becomes a slug by replacing unwanted characters, trimming dashes and cutting to length, in that
 * order; the slug and the start of the recording's id then form the folder name. Creating a bundle
 * also creates its captions folder, and caption_path builds file names inside that folder. The
 * path checks look at the text alone and do not touch the disk.
 */
#include "pellix_storage/project/bundle.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "pellix_core/domain/language.hpp"
#include "pellix_core/json/utf8.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_storage::project {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::recording::RecordingId;

constexpr std::string_view fallback_slug = "Recording";
constexpr std::size_t slug_characters = 60;
// 200 bytes of slug, "-", 8 hex digits and ".pellix" stay well inside NAME_MAX (255): 60
// characters alone do not, when each takes four bytes.
constexpr std::size_t slug_bytes = 200;
constexpr std::size_t short_id_length = 8;

// The alphabetic property covers letters of every script; the number categories add decimal
// digits, letter numbers such as Roman numerals, and others such as superscripts and fractions.
bool is_alphanumeric(UChar32 character)
{
    if (u_hasBinaryProperty(character, UCHAR_ALPHABETIC))
        return true;
    std::int8_t type = u_charType(character);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// An ill-formed sequence decodes to a negative value, which is sorted out before the ICU property
// lookups.
bool is_kept(UChar32 character)
{
    return character == '_' || (character >= 0 && is_alphanumeric(character));
}

// Every character that is not kept becomes one "-"; a byte sequence that is not UTF-8 counts
// as one such character.
std::string map_characters(std::string_view title)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
    auto length = static_cast<std::int32_t>(std::min<std::size_t>(title.size(), INT32_MAX));
    std::string mapped;
    mapped.reserve(title.size());
    std::int32_t offset = 0;
    while (offset < length) {
        std::int32_t start = offset;
        UChar32 character;
        U8_NEXT(bytes, offset, length, character);
        // Runs are not merged: "Q3: plan" becomes "Q3--plan", one dash for the colon and one for
        // the space.
        if (is_kept(character))
            mapped.append(title.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        else
            mapped.push_back('-');
    }
    return mapped;
}

std::string_view trim_dashes(std::string_view text)
{
    std::size_t first = text.find_first_not_of('-');
    // Nothing but dashes, or no text at all, gives an empty view, which title_slug answers with
    // the fallback name.
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of('-');
    return text.substr(first, last - first + 1);
}

// The longest prefix of well-formed UTF-8 text within both limits, cut between characters.
std::string_view cut(std::string_view text, std::size_t characters, std::size_t byte_limit)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t offset = 0;
    for (std::size_t counted = 0; counted < characters && offset < length; ++counted) {
        std::int32_t next = offset;
        // Finds the end of the next character before it is accepted, so a character crossing the
        // byte limit is left out whole. With four-byte characters the limits of 60 characters and
        // 200 bytes stop at 50 characters.
        U8_FWD_1(bytes, next, length);
        if (static_cast<std::size_t>(next) > byte_limit)
            break;
        offset = next;
    }
    return text.substr(0, static_cast<std::size_t>(offset));
}

// Letters and digits alone leave no room for a slash or a dot, so an extension cannot add a path
// component.
bool is_extension(std::string_view text)
{
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

} // namespace

std::string title_slug(std::string_view title)
{
    std::string mapped = map_characters(title);
    std::string_view trimmed = trim_dashes(mapped);
    if (trimmed.empty())
        return std::string(fallback_slug);
    return std::string(cut(trimmed, slug_characters, slug_bytes));
}

// The first eight characters of the id tell apart recordings with the same title, as long as their
// ids differ there.
std::string bundle_dir_name(const RecordingId& id, std::string_view title)
{
    std::string short_id = id.to_string().substr(0, short_id_length);
    return fmt::format("{}-{}.{}", title_slug(title), short_id, bundle_extension);
}

Result<std::filesystem::path> create_bundle_dir(
    const std::filesystem::path& recordings_dir, const RecordingId& id, std::string_view title)
{
    // The library stores bundle paths as UTF-8 text; a path it cannot store as it is would
    // later point at a folder that does not exist.
    if (!pellix_core::json::is_valid_utf8(recordings_dir.native()))
        return std::unexpected(CoreError::invalid_input("recordings folder path is not valid UTF-8"));
    std::filesystem::path bundle = recordings_dir / bundle_dir_name(id, title);
    std::error_code error;
    // Creates the missing parents as well, including the recordings folder. Folders that already
    // exist are no error, so a repeated call with the same id and title returns the same path.
    std::filesystem::create_directories(bundle / captions_folder, error);
    if (error)
        return std::unexpected(CoreError(pellix_core::IoError(error)));
    return bundle;
}

Result<std::filesystem::path> caption_path(
    const std::filesystem::path& bundle_dir, std::string_view language, std::string_view extension)
{
    // Both parts are checked before they are joined into a file name; "en" and "srt" give "en.srt"
    // in the captions folder.
    PELLIX_TRY(pellix_core::domain::check_language(language));
    if (!is_extension(extension))
        return std::unexpected(CoreError::invalid_input("invalid extension"));
    return bundle_dir / captions_folder / fmt::format("{}.{}", language, extension);
}

// A path that is present but empty is still returned; the default stands in just for an absent
// one.
std::filesystem::path string_or(
    const std::filesystem::path& default_dir, const std::optional<std::filesystem::path>& recordings_dir)
{
    return recordings_dir.value_or(default_dir);
}

Result<void> check_recordings_dir(const std::filesystem::path& recordings_dir)
{
    const std::string& text = recordings_dir.native();
    // A NUL is legal in the string but ends the path for system calls, which would then use a
    // shorter path than the one checked.
    if (!recordings_dir.is_absolute() || text.find('\0') != std::string::npos)
        return std::unexpected(CoreError::invalid_input("recordings folder must be an absolute path"));
    return {};
}

// Accepts an absolute path whose last component is a name followed by the bundle extension. It
// says nothing about whether the folder exists.
bool is_bundle_path(const std::filesystem::path& path)
{
    const std::string& text = path.native();
    if (text.empty() || text.find('\0') != std::string::npos || !path.is_absolute())
        return false;
    // Dot components are refused wherever they stand, since ".." could lead out of the folder that
    // the text appears to name.
    for (const auto& part : path) {
        if (part == "." || part == "..")
            return false;
    }
    const std::string name = path.filename().native();
    const std::string suffix = fmt::format(".{}", bundle_extension);
    // The strict comparison asks for at least one character before the suffix, so a folder named
    // just ".pellix" fails. A path ending in a slash has an empty filename and fails too.
    return name.size() > suffix.size() && name.ends_with(suffix);
}

} // namespace pellix_storage::project
