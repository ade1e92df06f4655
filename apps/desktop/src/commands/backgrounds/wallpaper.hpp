#pragma once

// A desktop wallpaper offered as a background: its name, the picture, and a small thumbnail.

#include <string>

#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::commands::backgrounds {

struct Wallpaper {
    std::string name;
    std::string source;
    std::string thumbnail;

    friend bool operator==(const Wallpaper&, const Wallpaper&) = default;
};

} // namespace pellix_desktop_lib::commands::backgrounds

namespace pellix_core::json {

template <>
struct Schema<pellix_desktop_lib::commands::backgrounds::Wallpaper> {
    using Wallpaper = pellix_desktop_lib::commands::backgrounds::Wallpaper;
    static constexpr TypeInfo info{"Wallpaper", "pellix_desktop_lib::commands::backgrounds"};
    static constexpr auto fields = std::tuple{required("name", &Wallpaper::name), required("source", &Wallpaper::source),
        required("thumbnail", &Wallpaper::thumbnail)};
};

} // namespace pellix_core::json
