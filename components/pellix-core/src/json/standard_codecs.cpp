/*
 * Reads UUIDs and RFC 3339 times, either from a Node or straight from a TextCursor. The Node
 * readers word an error and place it at the node, while the streaming ones return an outcome
 * without any message. All four write `out` after a successful parse, so a failure leaves the
 * caller's value as it was.
 */
#include "pellix_core/json/standard_codecs.hpp"

namespace pellix_core::json {

JsonResult<void> read_uuid(const Node& node, id::Uuid& out)
{
    const std::string* text = node.as_string();
    if (!text)
        return placed(
            std::unexpected(JsonError::invalid_type(describe_unexpected(node), "a formatted UUID string")), node);
    auto parsed = id::Uuid::parse(*text);
    if (!parsed)
        return placed(std::unexpected(JsonError::custom("UUID parsing failed: " + parsed.error())), node);
    out = *parsed;
    return {};
}

JsonResult<void> read_time(const Node& node, time::UtcTime& out)
{
    const std::string* text = node.as_string();
    if (!text)
        return placed(
            std::unexpected(JsonError::invalid_type(describe_unexpected(node), "an RFC 3339 date and time string")),
            node);
    auto parsed = time::UtcTime::parse_rfc3339(*text);
    if (!parsed)
        return placed(std::unexpected(JsonError::custom(parsed.error())), node);
    out = *parsed;
    return {};
}

ReadOutcome stream_uuid(TextCursor& cursor, id::Uuid& out)
{
    std::string_view text;
    // Anything but Read is passed on as it is: Redo when the next value is no string, Failed when
    // the string itself is broken.
    const ReadOutcome read = cursor.text(text);
    if (read != ReadOutcome::Read)
        return read;
    auto parsed = id::Uuid::parse(text);
    // The string was sound JSON but no UUID, so this is not a syntax failure; Redo lets the caller
    // tell the two apart.
    if (!parsed)
        return ReadOutcome::Redo;
    out = *parsed;
    return ReadOutcome::Read;
}

ReadOutcome stream_time(TextCursor& cursor, time::UtcTime& out)
{
    std::string_view text;
    // The view may point into the cursor's own buffer, so it is parsed at once and not kept.
    const ReadOutcome read = cursor.text(text);
    if (read != ReadOutcome::Read)
        return read;
    auto parsed = time::UtcTime::parse_rfc3339(text);
    if (!parsed)
        return ReadOutcome::Redo;
    out = *parsed;
    return ReadOutcome::Read;
}

} // namespace pellix_core::json
