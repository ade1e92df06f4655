#include "pellix_capture/telemetry/telemetry_reader.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "pellix_core/json/parse.hpp"

namespace pellix_capture::telemetry {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::json::JsonError;
using pellix_core::json::JsonResult;
using pellix_core::json::Node;

Result<std::string> file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(pellix_core::IoError::from_errno());
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad())
        return std::unexpected(pellix_core::IoError::from_errno());
    return text;
}

JsonResult<const Node*> member(const Node& object, std::string_view key)
{
    const Node* value = object.find(key);
    if (value == nullptr)
        return std::unexpected(JsonError::missing_field(key));
    return value;
}

JsonResult<std::uint64_t> whole_number(const Node& object, std::string_view key, std::uint64_t largest)
{
    const Node* value = PELLIX_TRY(member(object, key));
    const std::uint64_t* number = value->as_unsigned();
    if (number == nullptr || *number > largest)
        return std::unexpected(JsonError::custom(fmt::format("`{}` is not an integer from 0 to {}", key, largest)));
    return *number;
}

JsonResult<double> number(const Node& object, std::string_view key)
{
    const Node* value = PELLIX_TRY(member(object, key));
    if (const double* real = value->as_float())
        return *real;
    if (const std::uint64_t* whole = value->as_unsigned())
        return static_cast<double>(*whole);
    if (const std::int64_t* negative = value->as_negative())
        return static_cast<double>(*negative);
    return std::unexpected(JsonError::custom(fmt::format("`{}` is not a number", key)));
}

JsonResult<std::string> text(const Node& object, std::string_view key)
{
    const Node* value = PELLIX_TRY(member(object, key));
    if (const std::string* string = value->as_string())
        return *string;
    return std::unexpected(JsonError::custom(fmt::format("`{}` is not a string", key)));
}

JsonResult<Node> object_line(std::string_view line)
{
    Node node = PELLIX_TRY(pellix_core::json::parse(line));
    if (node.as_object() == nullptr)
        return std::unexpected(JsonError::custom("not an object"));
    return node;
}

JsonResult<CursorEvent> cursor_event(std::string_view line)
{
    const Node object = PELLIX_TRY(object_line(line));
    CursorEvent event;
    event.t =
        static_cast<std::uint32_t>(PELLIX_TRY(whole_number(object, "t", std::numeric_limits<std::uint32_t>::max())));
    event.x = PELLIX_TRY(number(object, "x"));
    event.y = PELLIX_TRY(number(object, "y"));
    event.button = PELLIX_TRY(whole_number(object, "b", 255)) != 0;
    const std::string name = PELLIX_TRY(text(object, "c"));
    std::optional<CursorKind> kind = cursor_kind_from_name(name);
    if (!kind)
        return std::unexpected(JsonError::custom(fmt::format("unknown cursor kind `{}`", name)));
    event.kind = *kind;
    return event;
}

JsonResult<KeyPress> key_press(std::string_view line)
{
    const Node object = PELLIX_TRY(object_line(line));
    KeyPress press;
    press.text = PELLIX_TRY(text(object, "k"));
    press.t =
        static_cast<std::uint32_t>(PELLIX_TRY(whole_number(object, "t", std::numeric_limits<std::uint32_t>::max())));
    return press;
}

template <class Record, class ParseLine>
Result<std::vector<Record>> read_lines(const std::filesystem::path& path, ParseLine parse_line)
{
    const std::string content = PELLIX_TRY(file_text(path));
    std::vector<Record> records;
    std::string_view rest = content;
    for (std::size_t number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        const bool complete = end != std::string_view::npos;
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(complete ? end + 1 : rest.size());

        JsonResult<Record> record = parse_line(line);
        if (record) {
            records.push_back(std::move(*record));
            continue;
        }
        // What a crash cut off in the middle of a line.
        if (!complete)
            break;
        return std::unexpected(
            CoreError(JsonError(record.error().kind(), fmt::format("line {}: {}", number, record.error().message()))));
    }
    return records;
}

} // namespace

Result<std::vector<CursorEvent>> read_cursor_events(const std::filesystem::path& path)
{
    return read_lines<CursorEvent>(path, cursor_event);
}

Result<std::vector<KeyPress>> read_key_presses(const std::filesystem::path& path)
{
    return read_lines<KeyPress>(path, key_press);
}

} // namespace pellix_capture::telemetry
