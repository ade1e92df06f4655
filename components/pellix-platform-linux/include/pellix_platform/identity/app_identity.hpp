#pragma once

// Who an application is on Linux, in the form the rest of Pellix knows applications by: a bundle
// identifier and a display name. Linux has no bundle identifiers, so the strongest identity a
// process has is taken (its desktop-session app scope, its window's application id, its desktop
// entry, its window class, its executable) and well-known applications are mapped to the
// identifiers their other releases use, so that tables keyed by those identifiers work here too.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace pellix_platform::identity {

struct AppIdentity {
    std::string bundle_id;
    std::string name;

    friend bool operator==(const AppIdentity&, const AppIdentity&) = default;
};

// The identifier well-known applications are known by ("zoom" → "us.zoom.xos"); any other id is
// given back unchanged.
std::string canonical_bundle_id(std::string_view id);

// The application id in a process's cgroup text (the contents of /proc/<pid>/cgroup) when the
// desktop session put the process in an application scope (systemd "app-…" units, including
// flatpak's, and snaps); none for any other cgroup, such as a container's "0::/".
std::optional<std::string> app_id_from_cgroup(std::string_view cgroup_text);

// One installed desktop entry: its id without ".desktop", its Name, the class its windows carry
// and the basename of the program it starts.
struct DesktopEntry {
    std::string id;
    std::string name;
    std::string startup_wm_class;
    std::string executable;
};

// The installed desktop entries, read once from the XDG data folders.
class DesktopEntries {
public:
    static DesktopEntries installed();
    explicit DesktopEntries(std::vector<DesktopEntry> entries)
        : m_entries(std::move(entries))
    {
    }

    const DesktopEntry* by_id(std::string_view id) const;
    // The entry whose StartupWMClass equals `wm_class` (ignoring ASCII case), else the one whose
    // program is `executable`.
    const DesktopEntry* matching(std::string_view wm_class, std::string_view executable) const;

private:
    std::vector<DesktopEntry> m_entries;
};

// What is known of a process besides its pid, from its window when it has one.
struct ProcessHints {
    std::string window_app_id; // _GTK_APPLICATION_ID or _KDE_NET_WM_DESKTOP_FILE
    std::string wm_class;      // the class half of WM_CLASS
};

// The identity of a running process; none when the process is gone or has no readable identity.
// `proc_root` is "/proc" but for tests.
std::optional<AppIdentity> identify_process(pid_t pid, const ProcessHints& hints, const DesktopEntries& entries,
    const std::string& proc_root = "/proc");

// The identity an audio client declares of itself: application.id (or the portal's app id), else
// the process binary, canonicalised; the name is application.name when set, else the part of the
// identifier after its last ".".
struct AudioClientProperties {
    std::string application_id;
    std::string portal_app_id;
    std::string process_binary;
    std::string application_name;
};
std::optional<AppIdentity> identify_audio_client(const AudioClientProperties& properties);

} // namespace pellix_platform::identity
