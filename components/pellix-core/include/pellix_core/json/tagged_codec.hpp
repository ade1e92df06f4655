#pragma once

// Enums with data, held as a std::variant of small records: one object whose tag key ("type"
// unless the schema names another; anywhere in it) names the variant and whose other keys are the variant's fields; or an array of the name
// followed by the field values. Written with the tag first.

#include <array>
#include <string>
#include <tuple>
#include <variant>

#include <fmt/format.h>

#include "pellix_core/json/codec.hpp"
#include "pellix_core/json/named_type.hpp"
#include "pellix_core/json/record_codec.hpp"
#include "pellix_core/json/schema.hpp"

namespace pellix_core::json {

inline constexpr std::string_view default_tag_key = "type";

// The key naming the variant: "type" unless the schema names another (`static constexpr
// std::string_view tag = "state";`).
template <class E>
constexpr std::string_view tag_key_of()
{
    if constexpr (requires { TaggedSchema<E>::tag; })
        return TaggedSchema<E>::tag;
    else
        return default_tag_key;
}

// An alternative without a Schema has no fields to count, so only one with a Schema is counted.
template <class Alternative>
constexpr bool is_unit_variant()
{
    if constexpr (FieldList<Alternative>)
        return detail::field_count<Alternative> == 0;
    else
        return true;
}

// The std::variant a tagged enum is, or derives from (so that a named type such as
// `struct CaptureSource : std::variant<…>` can carry its own operations and nested names).
template <class... Alternatives>
std::variant<Alternatives...> as_variant(const std::variant<Alternatives...>&);
template <class E>
using variant_base = decltype(as_variant(std::declval<const E&>()));

template <TaggedEnum E>
struct Codec<E> {
    static constexpr std::string_view tag_key = tag_key_of<E>();

    static const TypeInfo& info() { return TaggedSchema<E>::info; }

    static JsonResult<void> read(const Node& node, E& out)
    {
        if (const Node::Object* members = node.as_object())
            return placed(read_object(*members, out), node);
        if (const Node::Array* elements = node.as_array())
            return placed(read_array(*elements, out), node);
        return placed(std::unexpected(JsonError::invalid_type(
                          describe_unexpected(node), fmt::format("internally tagged enum {}", info().name))),
            node);
    }

    template <class Sink>
    static void write(Sink& sink, const E& value)
    {
        visit_variant(value.index(), [&](const auto& variant, auto index) {
            using Alternative = typename std::remove_cvref_t<decltype(variant)>::alternative_type;
            sink.begin_object();
            sink.key(tag_key);
            sink.string(variant.camel.view());
            if constexpr (!is_unit_variant<Alternative>())
                write_members(sink, std::get<index>(static_cast<const variant_base<E>&>(value)));
            sink.end_object();
        });
    }

    static describe::DataType describe(describe::TypeCollection& types) { return binding_ref<E>(types); }

    static describe::Shape shape(describe::TypeCollection& types)
    {
        describe::EnumShape shape;
        for (std::size_t at = 0; at < count; ++at) {
            visit_variant(at, [&](const auto& variant, auto) {
                using Alternative = typename std::remove_cvref_t<decltype(variant)>::alternative_type;
                describe::Variant described{std::string(variant.declared.view()), std::string(variant.docs), {}, {}};
                if constexpr (!is_unit_variant<Alternative>()) {
                    described.fields = describe_fields<Alternative>(types);
                    if (key_rule<Alternative>() == KeyRule::CamelCase)
                        described.attributes = camel_case_rules();
                }
                shape.variants.push_back(std::move(described));
            });
        }
        return shape;
    }

    static std::vector<describe::Attribute> attributes()
    {
        auto attributes = camel_case_rules();
        attributes.push_back({describe::Attribute::Name::Tag, std::string(tag_key)});
        return attributes;
    }

private:
    static constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(TaggedSchema<E>::variants)>>;
    static_assert(count == std::variant_size_v<variant_base<E>>, "one schema entry per alternative, in the same order");

    template <class Visit, std::size_t... I>
    static void visit_variant(std::size_t index, Visit&& visit, std::index_sequence<I...>)
    {
        ((I == index ? (visit(std::get<I>(TaggedSchema<E>::variants), std::integral_constant<std::size_t, I>{}), true)
                     : false) ||
            ...);
    }

    // Calls visit(schema entry, index) for the variant at `index`.
    template <class Visit>
    static void visit_variant(std::size_t index, Visit&& visit)
    {
        visit_variant(index, std::forward<Visit>(visit), std::make_index_sequence<count>{});
    }

    static constexpr std::array<std::string_view, count> names()
    {
        std::array<std::string_view, count> names{};
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((names[I] = std::get<I>(TaggedSchema<E>::variants).camel.view()), ...);
        }
        (std::make_index_sequence<count>{});
        return names;
    }

    static JsonResult<std::size_t> variant_index(const Node& tag)
    {
        const std::string* name = tag.as_string();
        if (!name)
            return std::unexpected(JsonError::invalid_type(describe_unexpected(tag), "variant identifier"));
        static constexpr auto known = names();
        for (std::size_t at = 0; at < count; ++at) {
            if (known[at] == *name)
                return at;
        }
        return std::unexpected(JsonError::unknown_variant_of(*name, known.data(), known.size()));
    }

    // The tag is found first, over the whole object, so that a repeated or bad tag is reported
    // before anything about the variant's fields.
    static JsonResult<void> read_object(const Node::Object& members, E& out)
    {
        const Node* tag = nullptr;
        for (const auto& [key, value] : members) {
            if (key != tag_key)
                continue;
            if (tag)
                return std::unexpected(duplicate_member(tag_key, value));
            tag = &value;
            auto index = variant_index(value);
            if (!index)
                return placed(std::unexpected(std::move(index).error()), value);
        }
        if (!tag)
            return std::unexpected(JsonError::missing_field(tag_key));
        JsonResult<void> outcome;
        visit_variant(*variant_index(*tag), [&](const auto& variant, auto index) {
            using Alternative = typename std::remove_cvref_t<decltype(variant)>::alternative_type;
            Alternative value{};
            if constexpr (!is_unit_variant<Alternative>())
                outcome = read_members(members, value);
            if (outcome)
                out.template emplace<index>(std::move(value));
        });
        return outcome;
    }

    static JsonResult<void> read_array(const Node::Array& elements, E& out)
    {
        if (elements.empty())
            return std::unexpected(JsonError::missing_field(tag_key));
        auto index = variant_index(elements.front());
        if (!index)
            return placed(std::unexpected(std::move(index).error()), elements.front());
        std::span<const Node> fields(elements.begin() + 1, elements.end());
        JsonResult<void> outcome;
        visit_variant(*index, [&](const auto& variant, auto at) {
            using Alternative = typename std::remove_cvref_t<decltype(variant)>::alternative_type;
            StructLabel label{info().name, variant.declared.view()};
            Alternative value{};
            if constexpr (is_unit_variant<Alternative>()) {
                if (!fields.empty())
                    outcome = std::unexpected(JsonError::invalid_length(fields.size(), label.with_fields(0)));
            } else {
                outcome = read_elements(fields, value, label);
            }
            if (outcome)
                out.template emplace<at>(std::move(value));
        });
        return outcome;
    }
};

} // namespace pellix_core::json
