/*
 * Works out which application a process or an audio client belongs to, as a bundle id and a
 * display name. identify_process() goes through its sources in a fixed order and stops at the
 * first that answers: the cgroup, the window's application id, a matching desktop entry, the bare
 * window class, the executable's name. identify_audio_client() does the same with the properties a
 * client gave. Ids pass through canonical_bundle_id() and names through clean_name() on each of
 * these paths.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "pellix_core/json/utf8.hpp"
#include "pellix_platform/identity/app_identity.hpp"

namespace pellix_platform::identity {
namespace {

// Names come from other programs: one line of at most this many characters, valid UTF-8.
constexpr std::size_t longest_name = 128;

std::string clean_name(std::string_view name)
{
    std::string out;
    std::size_t characters = 0;
    for (const char c : pellix_core::json::repair_utf8(name)) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters are single bytes, so leaving them out keeps the text well-formed.
        if (byte < 0x20 || byte == 0x7F)
            continue;
        // Count characters, not bytes, so the cap never splits a sequence.
        if ((byte & 0xC0) != 0x80) {
            // Only a byte that starts a character gets here. The 128th character therefore keeps
            // its continuation bytes, and the loop stops at the first byte of the 129th.
            if (characters == longest_name)
                break;
            ++characters;
        }
        out += c;
    }
    return out;
}

std::string after_last_dot(std::string_view id)
{
    // "org.gnome.Maps" gives "Maps"; an id without a dot is returned whole.
    const std::size_t dot = id.rfind('.');
    return std::string(dot == std::string_view::npos ? id : id.substr(dot + 1));
}

std::optional<std::string> read_text(const std::filesystem::path& path)
{
    // Read to the end of the stream rather than by file size, since files under /proc report a
    // size of zero.
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string lower_ascii(std::string_view text)
{
    // Only A to Z change, whatever the locale, so the bytes of multi-byte UTF-8 characters stay as
    // they are.
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// An application id named by the session or the window: the desktop entry of that id names it.
AppIdentity from_app_id(const std::string& id, const DesktopEntries& entries)
{
    const DesktopEntry* entry = entries.by_id(id);
    return AppIdentity{canonical_bundle_id(id), clean_name(entry != nullptr ? entry->name : after_last_dot(id))};
}

} // namespace

std::optional<AppIdentity> identify_process(
    pid_t pid, const ProcessHints& hints, const DesktopEntries& entries, const std::string& proc_root)
{
    const std::filesystem::path process = std::filesystem::path(proc_root) / std::to_string(pid);
    // With an error code the filesystem calls below report failure instead of throwing: a process
    // that has already exited ends in nullopt.
    std::error_code error;
    if (!std::filesystem::is_directory(process, error))
        return std::nullopt;

    if (const auto cgroup = read_text(process / "cgroup")) {
        if (const auto id = app_id_from_cgroup(*cgroup))
            return from_app_id(*id, entries);
    }
    if (!hints.window_app_id.empty())
        return from_app_id(hints.window_app_id, entries);

    // The link can be unreadable, for instance for another user's process. The name is then empty,
    // which matching() skips, and the window class can still identify the process.
    const std::filesystem::path exe = std::filesystem::read_symlink(process / "exe", error);
    const std::string executable = error ? std::string() : exe.filename().string();
    if (const DesktopEntry* entry = entries.matching(hints.wm_class, executable))
        return AppIdentity{canonical_bundle_id(entry->id), clean_name(entry->name)};
    // No desktop entry fits: the id is lowercased, while the name keeps the spelling the window
    // gave.
    if (!hints.wm_class.empty())
        return AppIdentity{canonical_bundle_id(lower_ascii(hints.wm_class)), clean_name(hints.wm_class)};
    if (!executable.empty())
        return AppIdentity{canonical_bundle_id(executable), clean_name(executable)};
    return std::nullopt;
}

std::optional<AppIdentity> identify_audio_client(const AudioClientProperties& properties)
{
    std::string id = !properties.application_id.empty() ? properties.application_id
        : !properties.portal_app_id.empty()             ? properties.portal_app_id
                                                        : properties.process_binary;
    if (id.empty())
        return std::nullopt;
    std::string bundle_id = canonical_bundle_id(id);
    // Without a name of its own the client is called by the last part of its canonical id, not of
    // the raw one.
    std::string name = properties.application_name.empty() ? after_last_dot(bundle_id) : properties.application_name;
    return AppIdentity{std::move(bundle_id), clean_name(name)};
}

} // namespace pellix_platform::identity
