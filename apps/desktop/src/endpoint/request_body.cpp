/*
 * Turns a request's content type and raw bytes into an invocation body, or into a fault that tells
 * a refused type from broken JSON. The type is normalised first, and the order of the checks then
 * decides how an empty body is read.
 */
#include "endpoint/request_body.hpp"

#include <algorithm>
#include <cctype>

#include "pellix_core/json/parse.hpp"

namespace pellix_desktop_lib::endpoint {
namespace {

// The media type alone, in lower case: "Application/JSON; charset=utf-8" is "application/json".
std::string media_type(std::string_view content_type)
{
    // Without a ';' find gives npos and substr keeps the whole text.
    content_type = content_type.substr(0, content_type.find(';'));
    while (!content_type.empty() && (content_type.front() == ' ' || content_type.front() == '\t'))
        content_type.remove_prefix(1);
    while (!content_type.empty() && (content_type.back() == ' ' || content_type.back() == '\t'))
        content_type.remove_suffix(1);
    std::string lowered(content_type);
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

} // namespace

std::expected<bridge::InvocationBody, BodyFailure> read_request_body(
    std::optional<std::string_view> content_type, std::string_view bytes)
{
    const std::string type = content_type ? media_type(*content_type) : std::string();
    // Tested before emptiness, so an empty octet-stream body is an empty byte list, not an empty
    // object.
    if (type == "application/octet-stream")
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    if (bytes.empty() && (type.empty() || type == "application/json"))
        return pellix_core::json::Node::object();
    // Bytes sent with no content type end here too, since only an empty body may omit it.
    if (type != "application/json")
        return std::unexpected(BodyFailure{BodyFault::UnsupportedType, "the body must be application/json or application/octet-stream"});
    auto parsed = pellix_core::json::parse(bytes);
    if (!parsed)
        return std::unexpected(BodyFailure{BodyFault::NotJson, "the arguments are not JSON: " + parsed.error().message()});
    // Any JSON value passes, so "[1]" arrives as an array.
    return std::move(*parsed);
}

} // namespace pellix_desktop_lib::endpoint
