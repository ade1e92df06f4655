#pragma once

// JSON documents of the shapes that cost a reader most per byte of text, for the memory test and
// the JSON benchmark.

#include <string>
#include <tuple>

#include "pellix_core/json/json.hpp"

namespace pellix_testing {

// A record of one defaulted field: the smallest value an object can be read into.
struct Flag {
    bool on = false;
};

// `element` repeated as the document's only array, up to about `size` bytes.
inline std::string array_of(const std::string& element, std::size_t size)
{
    std::string text = "[";
    text.reserve(size + element.size() + 2);
    while (text.size() < size)
        text += element + ",";
    text.back() = ']';
    return text;
}

// A Flag whose one unknown member nests as deep as a document may, inside the array.
inline std::string deeply_nested_flag()
{
    const std::size_t depth = pellix_core::json::max_depth - 2;
    return R"({"on":true,"nested":)" + std::string(depth, '[') + "0" + std::string(depth, ']') + "}";
}

} // namespace pellix_testing

template <>
struct pellix_core::json::Schema<pellix_testing::Flag> {
    static constexpr TypeInfo info{"Flag", "pellix_testing"};
    static constexpr auto fields = std::tuple{defaulted("on", &pellix_testing::Flag::on)};
};
