#pragma once

// The native media module answers a request with JSON text: the reply record, or {"error": text}
// when it failed. An error object wins over any other key beside it. An "error" member that is not
// text does not make an error object; such a reply is read as the record and fails on its keys.

#include <string_view>

#include "pellix_core/json/json.hpp"
#include "pellix_core/result.hpp"

namespace pellix_core::domain {

// The reply's tree in document order. Text that is not JSON is a serialization error; an error
// object is the platform error carrying its text unchanged.
Result<json::Node> parse_bridge_reply(std::string_view reply);

// The reply read as the record T; a record that does not read is a serialization error.
template <class T>
Result<T> read_bridge_reply(std::string_view reply)
{
    auto tree = parse_bridge_reply(reply);
    if (!tree)
        return std::unexpected(std::move(tree).error());
    return json::read<T>(*tree);
}

} // namespace pellix_core::domain
