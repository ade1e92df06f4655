/*
 * Finds the application id in the text of a process's cgroup listing. app_id_from_cgroup takes the
 * lines in order, cuts each down to the last component of its path and tries that as a systemd app
 * unit, then as a snap unit; the first id found wins. The pieces in between are views into the
 * caller's text, and only the returned id is a copy.
 */
#include <cctype>
#include <string>
#include <vector>

#include "pellix_platform/identity/app_identity.hpp"

namespace pellix_platform::identity {
namespace {

bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// systemd escapes a "-" inside a unit's name parts as "\x2d".
std::string unescape(std::string_view part)
{
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part.substr(i, 4) == "\\x2d") {
            out += '-';
            // Together with the loop's own step this passes all four characters of the escape;
            // other escapes are copied as they stand.
            i += 3;
        } else {
            out += part[i];
        }
    }
    return out;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one past the last character so that the final part is pushed too; empty text gives one
    // empty part.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// "app[-<launcher>]-<id>-<random>.scope" or "app[-<launcher>]-<id>[@<random>].service".
std::optional<std::string> app_unit_id(std::string_view unit)
{
    const bool scope = ends_with(unit, ".scope");
    if (!scope && !ends_with(unit, ".service"))
        return std::nullopt;
    std::string_view stem = unit.substr(0, unit.size() - (scope ? 6 : 8));
    if (!stem.starts_with("app-"))
        return std::nullopt;
    stem.remove_prefix(4);
    if (!scope) {
        if (const std::size_t at = stem.find('@'); at != std::string_view::npos)
            stem = stem.substr(0, at);
    }
    std::vector<std::string_view> parts = split(stem, '-');
    if (scope) {
        // A scope needs an id besides its random part, so "app-1234.scope" gives none.
        if (parts.size() < 2)
            return std::nullopt;
        parts.pop_back(); // the random part
    }
    if (parts.empty())
        return std::nullopt;
    // With a launcher in front, the id is what follows it. Launchers that leave dashes in the id
    // unescaped make more parts; those belong to the id.
    std::string id(parts.size() >= 2 ? parts[1] : parts[0]);
    // "app-gnome-google-chrome-42.scope" has the parts gnome, google and chrome left here, which
    // give "google-chrome".
    for (std::size_t i = 2; i < parts.size(); ++i)
        id.append("-").append(parts[i]);
    if (id.empty())
        return std::nullopt;
    // Unescaped only after the split, or an escaped dash would have divided the id.
    return unescape(id);
}

// "snap.<name>.<app>-<random>.scope"
std::optional<std::string> snap_id(std::string_view unit)
{
    if (!unit.starts_with("snap."))
        return std::nullopt;
    const std::vector<std::string_view> parts = split(unit, '.');
    // "snap.firefox.firefox-12.scope" splits into four parts, of which the second is the id.
    if (parts.size() < 3 || parts[1].empty())
        return std::nullopt;
    return std::string(parts[1]);
}

} // namespace

std::optional<std::string> app_id_from_cgroup(std::string_view cgroup_text)
{
    for (std::string_view line : split(cgroup_text, '\n')) {
        // "hierarchy-id:controllers:path"; the unified hierarchy has an empty controller list.
        const std::size_t second_colon = line.find(':', line.find(':') + 1);
        // With no colon at all, npos + 1 wraps to 0 and the second search fails as well, so such a
        // line is skipped.
        if (line.empty() || second_colon == std::string_view::npos)
            continue;
        const std::string_view path = line.substr(second_colon + 1);
        // Without a "/" the same wrap to 0 keeps the whole path as the unit.
        const std::string_view unit = path.substr(path.rfind('/') + 1);
        if (auto id = app_unit_id(unit))
            return id;
        if (auto id = snap_id(unit))
            return id;
    }
    return std::nullopt;
}

} // namespace pellix_platform::identity
