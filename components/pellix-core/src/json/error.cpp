/*
 * Builds JSON errors whose text is complete from the start: the factories here pair a Kind with a
 * finished message, so later steps carry no separate parts. Where the error lies is settled
 * afterwards: the spot kept in the error is turned into a line and column, which append_position
 * writes onto the message. Unknown variant names are cut by excerpt first, so a huge string cannot
 * swell the message.
 */
#include "pellix_core/json/error.hpp"

#include <array>

#include <fmt/format.h>

#include "pellix_core/debug_text.hpp"

#include "excerpt.hpp"

namespace pellix_core::json {
namespace {

// debug() indexes this table with the numeric value of Kind, so the names must stand in the order
// of the enumerators, and a new Kind needs its name at the same place.
constexpr std::array<std::string_view, 9> kind_names{"Syntax", "MissingField", "DuplicateField", "UnknownVariant",
    "InvalidType", "InvalidValue", "InvalidLength", "Custom", "Write"};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(const std::string_view* names, std::size_t count)
{
    if (count == 0)
        return "there are no variants";
    if (count == 1)
        return fmt::format("expected `{}`", names[0]);
    if (count == 2)
        return fmt::format("expected `{}` or `{}`", names[0], names[1]);
    std::string text = "expected one of ";
    for (std::size_t at = 0; at < count; ++at) {
        if (at > 0)
            text.append(", ");
        text.append("`").append(names[at]).append("`");
    }
    return text;
}

} // namespace

JsonError JsonError::missing_field(std::string_view key)
{
    return {Kind::MissingField, fmt::format("missing field `{}`", key)};
}

JsonError JsonError::duplicate_field(std::string_view key)
{
    return {Kind::DuplicateField, fmt::format("duplicate field `{}`", key)};
}

JsonError JsonError::unknown_variant(std::string_view name, std::initializer_list<std::string_view> expected)
{
    // An initializer_list keeps its elements in one contiguous array, so a pointer and a count
    // describe it fully.
    return unknown_variant_of(name, expected.begin(), expected.size());
}

JsonError JsonError::unknown_variant_of(std::string_view name, const std::string_view* expected, std::size_t count)
{
    return {Kind::UnknownVariant, fmt::format("unknown variant `{}`, {}", excerpt(name), expected_names(expected, count))};
}

JsonError JsonError::invalid_type(std::string_view unexpected, std::string_view expected)
{
    return {Kind::InvalidType, fmt::format("invalid type: {}, expected {}", unexpected, expected)};
}

JsonError JsonError::invalid_value(std::string_view unexpected, std::string_view expected)
{
    return {Kind::InvalidValue, fmt::format("invalid value: {}, expected {}", unexpected, expected)};
}

JsonError JsonError::invalid_length(std::size_t length, std::string_view expected)
{
    return {Kind::InvalidLength, fmt::format("invalid length {}, expected {}", length, expected)};
}

void JsonError::append_position(std::size_t line, std::size_t column)
{
    m_message += fmt::format(" at line {} column {}", line, column);
    // with_position returns an error without a spot unchanged, so dropping it here keeps a second
    // call from adding another position.
    m_spot.reset();
}

std::string JsonError::debug() const
{
    return fmt::format("JsonError({}, {})", kind_names[static_cast<std::size_t>(m_kind)], debug_quoted(m_message));
}

} // namespace pellix_core::json
