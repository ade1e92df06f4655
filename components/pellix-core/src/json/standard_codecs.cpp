#include "pellix_core/json/standard_codecs.hpp"

namespace pellix_core::json {

JsonResult<void> read_uuid(const Node& node, id::Uuid& out)
{
    const std::string* text = node.as_string();
    if (!text)
        return std::unexpected(JsonError::invalid_type(describe_unexpected(node), "a formatted UUID string"));
    auto parsed = id::Uuid::parse(*text);
    if (!parsed)
        return std::unexpected(JsonError::custom("UUID parsing failed: " + parsed.error()));
    out = *parsed;
    return {};
}

JsonResult<void> read_time(const Node& node, time::UtcTime& out)
{
    const std::string* text = node.as_string();
    if (!text)
        return std::unexpected(JsonError::invalid_type(describe_unexpected(node), "an RFC 3339 date and time string"));
    auto parsed = time::UtcTime::parse_rfc3339(*text);
    if (!parsed)
        return std::unexpected(JsonError::custom(parsed.error()));
    out = *parsed;
    return {};
}

} // namespace pellix_core::json
