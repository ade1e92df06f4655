#pragma once

// What `app_info` answers: versions and the folders the application uses.

#include <string>

#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::commands::system {

// Linux credits permission requests to no parent process, so `running_as_app` is always true there.
inline constexpr std::string_view running_as_app_docs =
    " Always true on Linux, where permission requests do not depend on how Pellix was started;\n"
    " kept for the interface, which asks for it on every platform.";

struct AppInfo {
    std::string version;
    std::string bridge_version;
    std::string data_dir;
    std::string recordings_dir;
    bool running_as_app = true;

    friend bool operator==(const AppInfo&, const AppInfo&) = default;
};

} // namespace pellix_desktop_lib::commands::system

namespace pellix_core::json {

template <>
struct Schema<pellix_desktop_lib::commands::system::AppInfo> {
    using AppInfo = pellix_desktop_lib::commands::system::AppInfo;
    static constexpr TypeInfo info{"AppInfo", "pellix_desktop_lib::commands::system"};
    static constexpr auto fields = std::tuple{
        required("version", &AppInfo::version),
        required("bridge_version", &AppInfo::bridge_version),
        required("data_dir", &AppInfo::data_dir),
        required("recordings_dir", &AppInfo::recordings_dir),
        required("running_as_app", &AppInfo::running_as_app, pellix_desktop_lib::commands::system::running_as_app_docs),
    };
};

} // namespace pellix_core::json
