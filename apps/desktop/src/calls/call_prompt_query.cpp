/*
 * Builds the route the call prompt opens at, escaping the app name and identifier so that neither
 * can end its own parameter. The mode picks the fixed beginning, and both values are then appended
 * in a fixed order.
 */
#include "calls/call_prompt_query.hpp"

#include <algorithm>

namespace pellix_desktop_lib::calls {
namespace {

// Compares against ASCII ranges, so the locale plays no part and a byte of non-ASCII text fails.
// An empty identifier passes and leaves "id=" without a value.
bool plain_identifier(std::string_view bundle_id)
{
    return std::ranges::all_of(bundle_id, [](char c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        return letter || digit || c == '.' || c == '-' || c == '_';
    });
}

} // namespace

std::string encode_query_value(std::string_view text)
{
    // One pass gives what the four replacements in turn give: only "%" itself is escaped before
    // the others bring their own "%".
    std::string encoded;
    // A lower bound only: each escape turns one byte into three, so "R&D 5%" grows from 6 bytes to
    // "R%26D%205%25", 12 bytes.
    encoded.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '%':
            encoded += "%25";
            break;
        case ' ':
            encoded += "%20";
            break;
        case '&':
            encoded += "%26";
            break;
        case '#':
            encoded += "%23";
            break;
        default:
            encoded += c;
        }
    }
    return encoded;
}

std::string call_prompt_query(CallPromptMode mode, std::string_view app, std::string_view bundle_id)
{
    std::string query = mode == CallPromptMode::Start ? "call?mode=start&app=" : "call?mode=ended&app=";
    query += encode_query_value(app);
    query += "&id=";
    query += plain_identifier(bundle_id) ? std::string(bundle_id) : encode_query_value(bundle_id);
    return query;
}

} // namespace pellix_desktop_lib::calls
