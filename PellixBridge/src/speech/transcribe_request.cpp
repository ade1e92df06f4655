/*
 * Parses the JSON text of a request and copies out the three values it needs. Each key is tested
 * for presence and then for type, and the first failure ends the reading with none.
 */
#include "speech/transcribe_request.hpp"

#include <limits>

#include "runtime/request.hpp"

namespace pellix_bridge::speech {
namespace {

using pellix_core::json::Node;

// Negative and unsigned numbers come from separate accessors. An unsigned value above the signed
// maximum is clamped, so 9223372036854775808 reads as 9223372036854775807 instead of wrapping
// round to a negative index.
std::optional<std::int64_t> integer_of(const Node& node)
{
    if (const std::int64_t* negative = node.as_negative())
        return *negative;
    if (const std::uint64_t* value = node.as_unsigned()) {
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(*value > largest ? largest : *value);
    }
    return std::nullopt;
}

} // namespace

std::optional<TranscribeRequest> read_transcribe_request(const char* text)
{
    const std::optional<Node> request = runtime::parse_json_object(text);
    if (!request)
        return std::nullopt;
    // Read in this order so that the first bad key decides, as the contract lists them.
    const Node* path = request->find("path");
    if (path == nullptr || path->as_string() == nullptr)
        return std::nullopt;
    const Node* track = request->find("audioTrack");
    // Checked before integer_of, which takes a reference and so needs a node.
    if (track == nullptr)
        return std::nullopt;
    const std::optional<std::int64_t> index = integer_of(*track);
    if (!index)
        return std::nullopt;
    const Node* locale = request->find("locale");
    if (locale == nullptr || locale->as_string() == nullptr)
        return std::nullopt;
    return TranscribeRequest{*path->as_string(), *index, *locale->as_string()};
}

} // namespace pellix_bridge::speech
