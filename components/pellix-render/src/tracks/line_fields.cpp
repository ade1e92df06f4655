/*
 * Converts single JSON values to the types a track line needs, giving none when a value has
 * another type or is out of range.
 */
#include "line_fields.hpp"

namespace pellix_render::tracks::line_fields {

std::optional<std::uint32_t> time_of(const Node& node)
{
    const std::uint64_t* value = node.as_unsigned();
    // Checked before the cast, which would wrap 4294967296 to 0.
    if (value == nullptr || *value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<double> number_of(const Node& node)
{
    // A number sits in one of three forms, so each is tried in turn; whole numbers beyond 2^53 may
    // be rounded.
    if (const double* real = node.as_float())
        return *real;
    if (const std::uint64_t* whole = node.as_unsigned())
        return static_cast<double>(*whole);
    if (const std::int64_t* negative = node.as_negative())
        return static_cast<double>(*negative);
    return std::nullopt;
}

std::optional<bool> button_of(const Node& node)
{
    const std::uint64_t* value = node.as_unsigned();
    if (value == nullptr || *value > 255)
        return std::nullopt;
    return *value != 0;
}

std::optional<std::string> text_of(const Node& node)
{
    const std::string* text = node.as_string();
    if (text == nullptr)
        return std::nullopt;
    return *text;
}

} // namespace pellix_render::tracks::line_fields
