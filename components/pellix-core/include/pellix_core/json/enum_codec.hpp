#pragma once

// Enums without data: written as the variant's lower camel case name; read from that name, or
// from an object whose one key is that name and whose value is null.

#include <array>
#include <string>

#include <fmt/format.h>

#include "pellix_core/json/codec.hpp"
#include "pellix_core/json/named_type.hpp"
#include "pellix_core/json/schema.hpp"

namespace pellix_core::json {

template <PlainEnum E>
struct Codec<E> {
    static const TypeInfo& info() { return EnumSchema<E>::info; }

    // The JSON name of a value; empty for a value the schema does not list.
    static std::string_view name_of(E value)
    {
        for (const auto& variant : EnumSchema<E>::variants) {
            if (variant.value == value)
                return variant.camel.view();
        }
        return {};
    }

    static JsonResult<void> read(const Node& node, E& out) { return placed(read_unplaced(node, out), node); }

    // A known name; anything else is read from its tree.
    static ReadOutcome stream(TextCursor& cursor, E& out)
    {
        std::string_view name;
        const ReadOutcome read = cursor.text(name);
        if (read != ReadOutcome::Read)
            return read;
        for (const auto& variant : EnumSchema<E>::variants) {
            if (variant.camel.view() == name) {
                out = variant.value;
                return ReadOutcome::Read;
            }
        }
        return ReadOutcome::Redo;
    }

    // The name is matched before the value that came with it is looked at, so an unknown name
    // is reported as such whatever its value; a known one takes only null (or no value).
    static JsonResult<void> read_named(std::string_view name, const Node* value, E& out)
    {
        E named{};
        auto outcome = read_name(name, named);
        if (!outcome)
            return outcome;
        if (value && !value->is_null())
            return placed(
                std::unexpected(JsonError::invalid_type(describe_unexpected(*value), "unit variant")), *value);
        out = named;
        return {};
    }

    template <class Sink>
    static void write(Sink& sink, E value)
    {
        sink.string(name_of(value));
    }

    static describe::DataType describe(describe::TypeCollection& types) { return binding_ref<E>(types); }

    static describe::Shape shape(describe::TypeCollection&)
    {
        describe::EnumShape shape;
        for (const auto& variant : EnumSchema<E>::variants)
            shape.variants.push_back({std::string(variant.declared.view()), std::string(variant.docs), {}, {}});
        return shape;
    }

    static std::vector<describe::Attribute> attributes() { return camel_case_rules(); }

private:
    static JsonResult<void> read_unplaced(const Node& node, E& out)
    {
        if (const std::string* name = node.as_string())
            return read_name(*name, out);
        const Node::Object* members = node.as_object();
        if (!members)
            return std::unexpected(
                JsonError::invalid_type(describe_unexpected(node), fmt::format("enum {}", info().name)));
        if (members->size() != 1)
            return std::unexpected(JsonError::invalid_value("map", "map with a single key"));
        const auto& [name, value] = members->front();
        return read_named(name, &value, out);
    }

    static constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(EnumSchema<E>::variants)>>;

    static constexpr std::array<std::string_view, count> names()
    {
        std::array<std::string_view, count> names{};
        for (std::size_t at = 0; at < count; ++at)
            names[at] = EnumSchema<E>::variants[at].camel.view();
        return names;
    }

    static JsonResult<void> read_name(std::string_view name, E& out)
    {
        for (const auto& variant : EnumSchema<E>::variants) {
            if (variant.camel.view() == name) {
                out = variant.value;
                return {};
            }
        }
        static constexpr auto expected = names();
        return std::unexpected(JsonError::unknown_variant_of(name, expected.data(), expected.size()));
    }
};

} // namespace pellix_core::json
