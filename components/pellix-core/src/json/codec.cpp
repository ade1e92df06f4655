/*
 * Reads basic values out of parsed JSON nodes and words the errors when a node does not fit. The
 * readers return a result and write to their out parameter only on success. A node of the wrong
 * kind gives an invalid-type error, a number outside the range an invalid-value error, and both
 * pass through refused, which attaches the node's place in the source when it has one.
 */
#include "pellix_core/json/codec.hpp"

#include <cmath>

#include <fmt/format.h>

#include "pellix_core/json/number_format.hpp"
#include "pellix_core/json/utf8.hpp"

#include "excerpt.hpp"

namespace pellix_core::json {
namespace {

std::string float_text(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value > 0 ? "inf" : "-inf");
    char text[max_float_text];
    return std::string(text, format_float(value, text));
}

std::string quoted_for_message(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : excerpt(text)) {
        // Escaped so that the closing quote stays recognizable: a"b is shown as "a\"b".
        if (c == '"' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

JsonError invalid_type(const Node& node, std::string_view expected)
{
    return JsonError::invalid_type(describe_unexpected(node), expected);
}

std::unexpected<JsonError> refused(JsonError error, const Node& node)
{
    if (auto offset = node.source_offset())
        error.place(*offset, JsonError::Extent::ValueEnd);
    return std::unexpected(std::move(error));
}

} // namespace

// Gives a failure raised elsewhere the place of `node`; success passes through.
JsonResult<void> placed(JsonResult<void> outcome, const Node& node)
{
    if (outcome)
        return outcome;
    return refused(std::move(outcome).error(), node);
}

// The kind picks the accessor, so the dereferences below rely on kind() and the accessors
// agreeing.
std::string describe_unexpected(const Node& node)
{
    switch (node.kind()) {
    case Node::Kind::Null:
        return "null";
    case Node::Kind::Bool:
        return fmt::format("boolean `{}`", *node.as_bool());
    case Node::Kind::Unsigned:
        return fmt::format("integer `{}`", *node.as_unsigned());
    case Node::Kind::Negative:
        return fmt::format("integer `{}`", *node.as_negative());
    case Node::Kind::Float:
        return fmt::format("floating point `{}`", float_text(*node.as_float()));
    case Node::Kind::String:
        return "string " + quoted_for_message(*node.as_string());
    case Node::Kind::Array:
        return "sequence";
    case Node::Kind::Object:
        return "map";
    }
    return "value";
}

JsonResult<void> read_bool(const Node& node, bool& out)
{
    const bool* value = node.as_bool();
    if (!value)
        return refused(invalid_type(node, "a boolean"), node);
    out = *value;
    return {};
}

JsonResult<void> read_text(const Node& node, std::string& out)
{
    const std::string* value = node.as_string();
    if (!value)
        return refused(invalid_type(node, "a string"), node);
    out = *value;
    return {};
}

// Differs from read_text only in what the message says was expected.
JsonResult<void> read_path_text(const Node& node, std::string& out)
{
    const std::string* value = node.as_string();
    if (!value)
        return refused(invalid_type(node, "path string"), node);
    out = *value;
    return {};
}

JsonResult<void> read_path(const Node& node, std::filesystem::path& out)
{
    std::string text;
    auto outcome = read_path_text(node, text);
    if (outcome)
        out = std::move(text);
    return outcome;
}

// Accepts whole numbers too, so 3 reads as 3.0. Integers beyond 2^53 may be rounded:
// 9007199254740993 becomes 9007199254740992.
JsonResult<void> read_float(const Node& node, double& out)
{
    if (const double* value = node.as_float())
        out = *value;
    else if (const std::uint64_t* whole = node.as_unsigned())
        out = static_cast<double>(*whole);
    else if (const std::int64_t* negative = node.as_negative())
        out = static_cast<double>(*negative);
    else
        return refused(invalid_type(node, "f64"), node);
    return {};
}

// A number too large for a float is refused rather than read as an infinity, which would be
// written back as null and make the document unreadable. The limit is where rounding to a float
// reaches infinity, not the largest float itself: that one's shortest text, "3.4028235e38", lies above it.
JsonResult<void> read_float(const Node& node, float& out)
{
    // Halfway between the largest float and 2^128. A tie rounds to the even side, here infinity,
    // hence the >= below. 3.4028235e38 stays under it and is read as the largest float, while 1e39
    // is refused.
    constexpr double rounds_to_infinity = 0x1.ffffffp127;
    double wide = 0;
    // The inner error speaks of f64, so it is replaced by one that names f32.
    if (!read_float(node, wide))
        return refused(invalid_type(node, "f32"), node);
    if (std::abs(wide) >= rounds_to_infinity)
        return refused(JsonError::invalid_value(describe_unexpected(node), "f32"), node);
    out = static_cast<float>(wide);
    return {};
}

// With a max of 255, both 300 and -1 are invalid values, while a string is an invalid type.
JsonResult<void> read_unsigned(const Node& node, std::uint64_t max, std::string_view expected, std::uint64_t& out)
{
    if (const std::uint64_t* value = node.as_unsigned()) {
        if (*value > max)
            return refused(JsonError::invalid_value(describe_unexpected(node), expected), node);
        out = *value;
        return {};
    }
    if (node.as_negative())
        return refused(JsonError::invalid_value(describe_unexpected(node), expected), node);
    return refused(invalid_type(node, expected), node);
}

JsonResult<void> read_signed(
    const Node& node, std::int64_t min, std::int64_t max, std::string_view expected, std::int64_t& out)
{
    if (const std::uint64_t* value = node.as_unsigned()) {
        // Compared as unsigned, which needs max to be zero or more. The test also keeps the cast
        // below from wrapping, since values above the int64 range are refused first.
        if (*value > static_cast<std::uint64_t>(max))
            return refused(JsonError::invalid_value(describe_unexpected(node), expected), node);
        out = static_cast<std::int64_t>(*value);
        return {};
    }
    if (const std::int64_t* value = node.as_negative()) {
        // With a min of -128, -129 is refused and -128 is still accepted.
        if (*value < min)
            return refused(JsonError::invalid_value(describe_unexpected(node), expected), node);
        out = *value;
        return {};
    }
    return refused(invalid_type(node, expected), node);
}

} // namespace pellix_core::json
