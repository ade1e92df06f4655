/*
 * Converts a std::pair to and from JSON by handing each half to the Codec of its own type, so the
 * halves may differ and may themselves be records or pairs.
 */
#pragma once

// A pair is an array of its two values: `[start, end]`.

#include <utility>

#include "pellix_core/json/codec.hpp"

namespace pellix_core::json {

template <class First, class Second>
struct Codec<std::pair<First, Second>> {
    static JsonResult<void> read(const Node& node, std::pair<First, Second>& out)
    {
        const Node::Array* elements = node.as_array();
        if (!elements)
            return placed(std::unexpected(JsonError::invalid_type(describe_unexpected(node), "a tuple of size 2")), node);
        // The length must match exactly: `[1]` fails reporting 1 and `[1, 2, 3]` fails reporting
        // 3. Indexing elements 0 and 1 below relies on this check.
        if (elements->size() != 2)
            return placed(std::unexpected(JsonError::invalid_length(elements->size(), "a tuple of size 2")), node);
        // Both halves are read into a local, so `out` keeps its old value if either one fails.
        std::pair<First, Second> value{};
        auto first = Codec<First>::read((*elements)[0], value.first);
        if (!first)
            return first;
        auto second = Codec<Second>::read((*elements)[1], value.second);
        if (!second)
            return second;
        out = std::move(value);
        return {};
    }

    template <class Sink>
    static void write(Sink& sink, const std::pair<First, Second>& value)
    {
        sink.begin_array();
        Codec<First>::write(sink, value.first);
        Codec<Second>::write(sink, value.second);
        sink.end_array();
    }

    static describe::DataType describe(describe::TypeCollection& types)
    {
        return describe::DataType::tuple({Codec<First>::describe(types), Codec<Second>::describe(types)});
    }
};

} // namespace pellix_core::json
