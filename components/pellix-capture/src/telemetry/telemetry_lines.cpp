#include "pellix_capture/telemetry/telemetry_lines.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "pellix_core/json/utf8.hpp"
#include "pellix_core/json/writer.hpp"

namespace pellix_capture::telemetry {
namespace {

constexpr std::array<std::string_view, 9> kind_names = {
    "arrow",
    "ibeam",
    "pointer",
    "openHand",
    "closedHand",
    "resizeLeftRight",
    "resizeUpDown",
    "crosshair",
    "notAllowed",
};

} // namespace

std::string_view cursor_kind_name(CursorKind kind)
{
    return kind_names[static_cast<std::size_t>(kind)];
}

std::optional<CursorKind> cursor_kind_from_index(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= kind_names.size())
        return std::nullopt;
    return static_cast<CursorKind>(index);
}

std::optional<CursorKind> cursor_kind_from_name(std::string_view name)
{
    for (std::size_t index = 0; index < kind_names.size(); ++index) {
        if (kind_names[index] == name)
            return static_cast<CursorKind>(index);
    }
    return std::nullopt;
}

std::string format_fraction(double value)
{
    // to_chars rounds the exact binary value; scaling by 10^5 first would round twice (0.123455
    // is just below the tie, but 0.123455 × 10^5 rounds up to 12345.5). The largest double has
    // 309 integer digits.
    std::array<char, 320> text;
    auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 5);
    return std::string(text.data(), written.ptr);
}

std::string cursor_line(const CursorEvent& event)
{
    std::array<char, 16> time;
    auto time_end = std::to_chars(time.data(), time.data() + time.size(), event.t).ptr;

    std::string line;
    line.reserve(64);
    line.append("{\"t\":").append(time.data(), time_end);
    line.append(",\"x\":").append(format_fraction(event.x));
    line.append(",\"y\":").append(format_fraction(event.y));
    line.append(",\"b\":").append(event.button ? "1" : "0");
    line.append(",\"c\":\"").append(cursor_kind_name(event.kind)).append("\"}\n");
    return line;
}

std::string key_line(const KeyPress& press)
{
    // Members in byte order of their keys, as every sorted object of the bundle.
    pellix_core::json::TextWriter writer;
    writer.begin_object();
    writer.key("k");
    writer.string(pellix_core::json::repair_utf8(press.text));
    writer.key("t");
    writer.integer(std::uint64_t{press.t});
    writer.end_object();
    // Repaired text is well-formed, the writer's only failure.
    std::string line = std::move(writer).finish().value();
    line.push_back('\n');
    return line;
}

} // namespace pellix_capture::telemetry
