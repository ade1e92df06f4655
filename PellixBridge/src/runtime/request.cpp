#include "runtime/request.hpp"

#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_bridge::runtime {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
constexpr std::size_t longest_sequence = 4;

// The length of the well-formed sequence at the front of `text`, or 0 when its first byte starts none.
std::size_t leading_sequence_length(std::string_view text)
{
    for (std::size_t length = 1; length <= longest_sequence && length <= text.size(); ++length) {
        if (pellix_core::json::is_valid_utf8(text.substr(0, length)))
            return length;
    }
    return 0;
}

} // namespace

std::string repair_utf8(std::string_view text)
{
    if (pellix_core::json::is_valid_utf8(text))
        return std::string(text);
    std::string repaired;
    repaired.reserve(text.size() + replacement_character.size());
    while (!text.empty()) {
        std::size_t length = leading_sequence_length(text);
        if (length == 0) {
            repaired += replacement_character;
            text.remove_prefix(1);
            continue;
        }
        repaired += text.substr(0, length);
        text.remove_prefix(length);
    }
    return repaired;
}

std::optional<pellix_core::json::Node> parse_json_object(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    auto tree = pellix_core::json::parse_value(repair_utf8(text));
    if (!tree || tree->as_object() == nullptr)
        return std::nullopt;
    return std::move(*tree);
}

} // namespace pellix_bridge::runtime
