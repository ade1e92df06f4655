/*
 * Turns the arguments into a filled RecordOptions, or into a message about the first problem met.
 * One pass over the arguments stores plain settings directly, while the display, the area and a
 * count of named sources stay in locals. Options may come in any order, so whatever depends on
 * several of them is settled after the pass: exactly one source must be named, display and area
 * are merged, and the pause is compared with the length. The small parsers accept a text only when
 * all of it is consumed.
 */
#include "record_options.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pellix_record {
namespace {

using pellix_core::domain::recording::CaptureSource;

// from_chars skips no leading space and takes no plus sign, so " 5" and "+5" fail, as does an
// empty text. It does read "inf" and "nan", hence the finiteness test.
std::optional<double> parse_number(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Decimal unless prefixed with a lowercase "0x": "0x1f" gives 31, "1f" gives nothing. A minus sign
// or a value beyond 32 bits also fails.
std::optional<std::uint32_t> parse_id(std::string_view text)
{
    int base = 10;
    if (text.starts_with("0x")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // A bare "0x" is empty once its prefix is removed.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::vector<double>> parse_numbers(std::string_view text)
{
    std::vector<double> numbers;
    for (;;) {
        const std::size_t comma = text.find(',');
        // Without a comma the count is npos, so the piece is the whole rest. An empty piece fails
        // the list: "1,2," is refused at its last, empty piece.
        auto number = parse_number(text.substr(0, comma));
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string_view::npos)
            return numbers;
        text.remove_prefix(comma + 1);
    }
}

} // namespace

std::variant<RecordOptions, std::string> parse_record_options(std::span<char*> arguments)
{
    RecordOptions options;
    std::optional<std::uint32_t> display_id;
    bool main_display = false;
    std::optional<std::vector<double>> area;
    int sources = 0;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view option = arguments[index];
        // Moves the shared index onto the value, so the loop's own increment then steps past it.
        // The next argument is taken whatever it looks like, even when it begins with two dashes.
        auto value = [&]() -> std::optional<std::string_view> {
            if (index + 1 >= arguments.size())
                return std::nullopt;
            return std::string_view(arguments[++index]);
        };
        if (option == "--system-audio") {
            options.request.system_audio = true;
        } else if (option == "--microphone") {
            options.request.microphone = true;
        } else if (option == "--hide-cursor") {
            options.request.hide_cursor = true;
        } else if (option == "--shortcuts") {
            options.request.record_shortcuts = true;
        } else if (option == "--audio-only") {
            options.request.source = CaptureSource::None{};
            ++sources;
        } else if (option == "--display" || option == "--window" || option == "--device" || option == "--area" ||
            option == "--camera" || option == "--title" || option == "--audio-app" || option == "--seconds" ||
            option == "--pause-at" || option == "--pause-for" || option == "--into") {
            auto text = value();
            if (!text)
                return std::string(option) + " needs a value";
            if (option == "--display") {
                if (*text == "main") {
                    // The test is for a parsed id, not for a nonzero one, so display 0 is
                    // accepted.
                    main_display = true;
                } else if (!(display_id = parse_id(*text))) {
                    return "not a display id: " + std::string(*text);
                }
                // Not counted as a source yet, because a display may merely say where an area
                // lies.
                continue;
            }
            if (option == "--window") {
                auto window = parse_id(*text);
                if (!window)
                    return "not a window id: " + std::string(*text);
                options.request.source = CaptureSource::Window{*window};
                // Counted per occurrence, so naming two windows is refused too.
                ++sources;
            } else if (option == "--device") {
                options.request.source = CaptureSource::Device{std::string(*text)};
                ++sources;
            } else if (option == "--area") {
                area = parse_numbers(*text);
                if (!area || area->size() != 4)
                    return "an area is x,y,w,h: " + std::string(*text);
                ++sources;
            } else if (option == "--camera") {
                options.request.camera = std::string(*text);
            } else if (option == "--title") {
                options.request.title = std::string(*text);
            } else if (option == "--audio-app") {
                options.request.audio_app = std::string(*text);
            } else if (option == "--into") {
                options.into = std::filesystem::path(std::string(*text));
            } else {
                auto number = parse_number(*text);
                if (!number || *number < 0)
                    return std::string(option) + " needs a number of seconds: " + std::string(*text);
                // Nothing could be captured in no time at all.
                if (option == "--seconds" && *number == 0)
                    return "--seconds needs a length above 0";
                if (option == "--seconds")
                    options.seconds = *number;
                else if (option == "--pause-at")
                    options.pause_at = *number;
                else
                    options.pause_for = *number;
            }
        } else {
            return "unknown option " + std::string(option);
        }
    }

    const bool display_named = display_id || main_display;
    // With an area the pair counts once: "--display 3 --area 0,0,320,240" leaves the count at 1.
    if (display_named && !area)
        ++sources;
    if (sources != 1)
        return "name one of --display, --area, --window, --device, --audio-only";
    if (area) {
        // Without a display id the 0 is only a filler, and on_main_display tells the reader of the
        // options to look the display up.
        options.request.source =
            CaptureSource::Area{display_id.value_or(0), (*area)[0], (*area)[1], (*area)[2], (*area)[3]};
        options.on_main_display = !display_id;
    } else if (display_named) {
        options.request.source = CaptureSource::Display{display_id.value_or(0)};
        options.on_main_display = main_display;
    }
    // Compared only now because --seconds may follow --pause-at. With the default of 3 seconds, a
    // pause at 5 is refused and one at exactly 3 passes.
    if (options.pause_at && *options.pause_at > options.seconds)
        return "--pause-at lies after the end of the recording";
    return options;
}

} // namespace pellix_record
