/*
 * Holds the fixed tables of call applications and system prefixes and searches them row by row.
 * The call app table wins over the prefixes, because is_system_service asks is_call_app first. The
 * text forms serve the monitor, which sorts its events by them and logs the application's text.
 */
#include "pellix_integrations/service/call_app.hpp"

#include <algorithm>
#include <array>

#include "pellix_core/debug_text.hpp"

namespace pellix_integrations::service {
namespace {

constexpr CallAppKind call = CallAppKind::CallApp;
constexpr CallAppKind browser = CallAppKind::WebBrowser;

// Keep the size equal to the number of rows: a missing row would be filled with an empty
// identifier, and is_call_app would then accept an empty text.
constexpr std::array<KnownCallApp, 23> call_apps{{
    {"us.zoom.xos", "Zoom", call},
    {"com.hnc.Discord", "Discord", call},
    {"com.skype.skype", "Skype", call},
    {"com.apple.Safari", "Safari", browser},
    {"com.loom.desktop", "Loom", call},
    {"com.google.Chrome", "Chrome", browser},
    {"com.brave.Browser", "Brave", browser},
    {"com.apple.FaceTime", "FaceTime", call},
    {"com.microsoft.teams", "Teams", call},
    {"org.mozilla.firefox", "Firefox", browser},
    {"com.vivaldi.Vivaldi", "Vivaldi", browser},
    {"Cisco-Systems.Spark", "Cisco Spark", call},
    {"com.microsoft.teams2", "Teams (new)", call},
    {"com.ringcentral.glip", "RingCentral", call},
    {"com.microsoft.edgemac", "Edge", browser},
    {"net.whatsapp.WhatsApp", "WhatsApp", call},
    {"ru.keepcoder.Telegram", "Telegram", call},
    {"com.google.Chrome.beta", "Chrome Beta", browser},
    {"com.operasoftware.Opera", "Opera", browser},
    {"com.webex.meetingmanager", "Webex Meetings", call},
    {"com.tinyspeck.slackmacgap", "Slack", call},
    {"company.thebrowser.Browser", "The Browser Company's browser", browser},
    {"org.whispersystems.signal-desktop", "Signal", call},
}};

// Desktop components, and the other platform's system apps: the call apps' table holds a few of
// those, and identifiers of that form can still reach us from a client that declares them.
constexpr std::array<std::string_view, 6> system_prefixes{
    "com.apple.",
    "org.freedesktop.",
    "org.gnome.Settings",
    "org.kde.",
    "org.pulseaudio.",
    "org.PulseAudio.",
};

} // namespace

std::string text_form(const CallApp& app)
{
    return "CallApp { name: " + pellix_core::debug_quoted(app.name) +
        ", bundle_id: " + pellix_core::debug_quoted(app.bundle_id) + " }";
}

std::string text_form(const CallEvent& event)
{
    if (const auto* started = std::get_if<CallStarted>(&event))
        return "Started(" + text_form(started->app) + ")";
    // 'E' sorts before 'S' in byte order, which is what puts the ends first.
    return "Ended(" + text_form(std::get<CallEnded>(event).app) + ")";
}

std::span<const KnownCallApp> known_call_apps()
{
    return call_apps;
}

bool is_call_app(std::string_view bundle_id)
{
    // "com.google.Chrome.beta" matches only through its own row, and "com.google.chrome" matches
    // none.
    return std::ranges::find(call_apps, bundle_id, &KnownCallApp::bundle_id) != call_apps.end();
}

bool is_system_service(std::string_view bundle_id)
{
    // Needed because the prefixes overlap the table: "com.apple.FaceTime" begins with "com.apple."
    // but must stay a call app.
    if (is_call_app(bundle_id))
        return false;
    // A prefix without a final dot also covers longer words, so "org.gnome.Settings" takes in
    // "org.gnome.SettingsDaemon".
    return std::ranges::any_of(
        system_prefixes, [bundle_id](std::string_view prefix) { return bundle_id.starts_with(prefix); });
}

} // namespace pellix_integrations::service
