/*
 * Assembles the application's fixed configuration from compile-time constants and hands out one
 * shared instance of it. The policy text, window definition and icon are constants that the
 * configuration copies, views or refers to; the version is checked once, while the instance is
 * built. The policy for a page is put together separately at each call, from the same base text.
 */
#include "config/app_config.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace pellix_desktop_lib::config {
namespace {

constexpr std::string_view policy
    = "default-src 'self'; img-src 'self' asset: http://asset.localhost data: blob:; media-src 'self' asset: "
      "http://asset.localhost blob:; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: http://ipc.localhost "
      "ws://localhost:*";
// Adjacent literals join with nothing between them, so a space lost at a seam would fuse two
// sources. Any edit that changes the length stops the build until this count is changed too.
static_assert(policy.size() == 227);

constexpr MainWindowDefinition main_window{
    .label = "main",
    .title = "Pellix",
    .url = "index.html",
    .width = 1120,
    .height = 740,
    .min_width = 900,
    .min_height = 600,
    .resizable = true,
    .maximizable = true,
    .minimizable = true,
    .closable = true,
    .decorations = true,
    .transparent = false,
    .always_on_top = false,
    .skip_taskbar = false,
    .drag_drop_enabled = true,
    .create = true,
};

// The product's dot: a disc of the brand colour, its edge smoothed over one pixel.
constexpr DefaultIcon draw_icon()
{
    DefaultIcon pixels{};
    // With a side of 32 the centre is 16.0, on the corner between four pixels. Distances are
    // therefore taken from pixel middles: columns 15 and 16 give -0.5 and 0.5, which keeps the
    // disc symmetric.
    constexpr double centre = default_icon_side / 2.0;
    constexpr double radius = 12.0;
    for (int y = 0; y < default_icon_side; ++y) {
        for (int x = 0; x < default_icon_side; ++x) {
            const double dx = x + 0.5 - centre;
            const double dy = y + 0.5 - centre;
            // Compared squared, so no square root is needed. Along row 16, column 26 gives 110.5,
            // under 132.25, and is full; column 27 gives 132.5 and is half covered; column 28
            // gives 156.5, past 156.25, and is empty.
            const double squared = dx * dx + dy * dy;
            double coverage = 0;
            if (squared <= (radius - 0.5) * (radius - 0.5))
                coverage = 1;
            else if (squared < (radius + 0.5) * (radius + 0.5))
                coverage = 0.5;
            const auto at = static_cast<std::size_t>((y * default_icon_side + x) * 4);
            pixels[at] = 0xff;
            pixels[at + 1] = 0x4d;
            pixels[at + 2] = 0x3d;
            // Only alpha carries the coverage; the colour is the same in every pixel and not
            // multiplied by it. Half coverage is 127.5, cut to 127.
            pixels[at + 3] = static_cast<std::uint8_t>(coverage * 255);
        }
    }
    return pixels;
}

// AppConfig keeps a reference to the icon, so it must have static storage rather than be a local
// of build().
constexpr DefaultIcon default_icon = draw_icon();

// Takes exactly three dot-separated runs of digits: "1.2" fails for want of a second dot,
// "1.2.3-beta" for what is left over. An unsigned from_chars accepts no sign or leading space, and
// a number too large for unsigned fails as well.
bool is_semantic_version(std::string_view text)
{
    for (int part = 0; part < 3; ++part) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end == text.data())
            return false;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (part < 2) {
            if (!text.starts_with('.'))
                return false;
            text.remove_prefix(1);
        }
    }
    return text.empty();
}

AppConfig build()
{
    const AppConfig config{
        .identity = {
            .product_name = "Pellix",
            .version = PELLIX_APP_VERSION,
            .identifier = "app.pellix.desktop",
            .package_name = "pellix-desktop",
            .authors = "",
            .description = "The desktop shell that wires the services to the interface; no business logic lives in it.",
        },
        .frontend_dist = "../dist",
        .dev_url = "http://localhost:1420/",
        .main_window = main_window,
        .content_security_policy = policy,
        .default_icon = default_icon,
    };
    // A build fault: the version is the project's own constant.
    if (!is_semantic_version(config.identity.version)) {
        std::fprintf(stderr, "the application version \"%s\" is not major.minor.patch\n", PELLIX_APP_VERSION);
        std::abort();
    }
    return config;
}

} // namespace

const AppConfig& app_config()
{
    // Initialised once even when threads race to the first call, and the reference stays valid
    // afterwards.
    static const AppConfig config = build();
    return config;
}

std::string page_policy(std::span<const std::string_view> script_sources)
{
    // Sources are appended as given, so keyword and nonce sources must arrive already quoted. The
    // base text must not gain a script-src of its own: browsers heed only the first of a repeated
    // directive and would ignore this one.
    std::string text(policy);
    text += "; script-src 'self'";
    for (auto source : script_sources) {
        text += ' ';
        text += source;
    }
    return text;
}

} // namespace pellix_desktop_lib::config
