/*
 * Translates an application's Linux name into the identifier that lists of well-known apps use, by
 * an exact, case-sensitive search of a fixed table.
 */
#include <array>
#include <utility>

#include "pellix_platform/identity/app_identity.hpp"

namespace pellix_platform::identity {
namespace {

// Linux names of applications that lists of well-known apps (audio apps worth recording alone,
// call apps) know by the identifiers of their other releases.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> aliases{{
    {"zoom", "us.zoom.xos"},
    {"us.zoom.Zoom", "us.zoom.xos"},
    {"slack", "com.tinyspeck.slackmacgap"},
    {"com.slack.Slack", "com.tinyspeck.slackmacgap"},
    {"discord", "com.hnc.Discord"},
    {"com.discordapp.Discord", "com.hnc.Discord"},
    {"firefox", "org.mozilla.firefox"},
    {"firefox-esr", "org.mozilla.firefox"},
    {"google-chrome", "com.google.Chrome"},
    {"google-chrome-stable", "com.google.Chrome"},
    {"com.google.Chrome", "com.google.Chrome"},
    {"teams-for-linux", "com.microsoft.teams2"},
    {"com.github.IsmaelMartinez.teams_for_linux", "com.microsoft.teams2"},
    {"skypeforlinux", "com.skype.skype"},
    {"signal-desktop", "org.whispersystems.signal-desktop"},
    {"org.signal.Signal", "org.whispersystems.signal-desktop"},
    {"telegram-desktop", "ru.keepcoder.Telegram"},
    {"org.telegram.desktop", "ru.keepcoder.Telegram"},
    {"brave-browser", "com.brave.Browser"},
    {"vivaldi", "com.vivaldi.Vivaldi"},
    {"opera", "com.operasoftware.Opera"},
    {"microsoft-edge", "com.microsoft.edgemac"},
}};

} // namespace

// An id that is not in the table comes back unchanged, so callers need no separate case for
// unknown apps: "slack" gives "com.tinyspeck.slackmacgap", but "Slack" stays "Slack".
std::string canonical_bundle_id(std::string_view id)
{
    // The first match is returned and not looked up again, so an entry must name the final
    // identifier directly; one entry cannot lead on to another.
    for (const auto& [linux_id, known_id] : aliases) {
        if (id == linux_id)
            return std::string(known_id);
    }
    return std::string(id);
}

} // namespace pellix_platform::identity
