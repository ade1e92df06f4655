/*
 * Builds a JSON object whose two keys carry the same locale list in the caller's order; the last
 * use alone may move it.
 */
#include "speech/speech_locales.hpp"

namespace pellix_bridge::speech {

using pellix_core::json::Node;

Node speech_locales_reply(std::span<const std::string> installed)
{
    Node::Array list;
    for (const std::string& locale : installed)
        list.emplace_back(locale);
    Node::Object members;
    members.emplace_back("supported", Node(list));
    members.emplace_back("installed", Node(std::move(list)));
    return Node(std::move(members));
}

} // namespace pellix_bridge::speech
