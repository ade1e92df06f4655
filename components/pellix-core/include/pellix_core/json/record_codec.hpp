#pragma once

// Reading, writing and describing records from their Schema. Reading an object walks its members
// in their order (document order for text, byte order for a parsed value), reading each known key
// as it comes and skipping unknown ones; only after the walk are missing fields checked, in
// declaration order. The array form holds the values in declaration order.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "pellix_core/describe/standard_types.hpp"
#include "pellix_core/json/codec.hpp"
#include "pellix_core/json/named_type.hpp"
#include "pellix_core/json/schema.hpp"

namespace pellix_core::json {

// How a record calls itself in length errors: "struct X with N elements", or for the fields of
// a tagged variant "struct variant X::V with N element(s)".
struct StructLabel {
    std::string_view type;
    std::string_view variant = {};

    std::string with_fields(std::size_t count) const
    {
        if (variant.empty())
            return fmt::format("struct {} with {} elements", type, count);
        return fmt::format("struct variant {}::{} with {} element{}", type, variant, count, count == 1 ? "" : "s");
    }
};

namespace detail {

template <class T>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Schema<T>::fields)>>;

template <class T, class Visit, std::size_t... I>
constexpr bool any_field(Visit&& visit, std::index_sequence<I...>)
{
    return (visit(std::get<I>(Schema<T>::fields), std::integral_constant<std::size_t, I>{}) || ...);
}

// Calls visit(field, index) for each field in declaration order until one returns true.
template <class T, class Visit>
constexpr bool any_field(Visit&& visit)
{
    return any_field<T>(std::forward<Visit>(visit), std::make_index_sequence<field_count<T>>{});
}

template <class T>
T initial_value()
{
    if constexpr (requires { Schema<T>::default_value(); })
        return Schema<T>::default_value();
    else
        return T{};
}

template <class T, class FieldT>
constexpr bool omittable_from_object(const FieldT& field)
{
    return field.presence != Presence::Required || has_container_default<T>();
}

// Only defaults may be left off the end of an array; a plain optional must be given, as null.
template <class T, class FieldT>
constexpr bool omittable_from_array(const FieldT& field)
{
    return field.presence == Presence::Defaulted || has_container_default<T>();
}

} // namespace detail

// A repeated key, placed at that key when the object was read from text.
inline JsonError duplicate_member(std::string_view key, const Node& value)
{
    JsonError error = JsonError::duplicate_field(key);
    if (auto offset = value.source_offset())
        error.place(*offset, JsonError::Extent::KeyEnd);
    return error;
}

// Reads the fields of T from an object's members into `out`, which holds T's defaults.
template <FieldList T>
JsonResult<void> read_members(const Node::Object& members, T& out)
{
    constexpr KeyRule rule = key_rule<T>();
    std::array<bool, detail::field_count<T>> seen{};
    for (const auto& [key, value] : members) {
        JsonResult<void> outcome;
        detail::any_field<T>([&](const auto& field, auto index) {
            if (key != field.key(rule))
                return false;
            if (seen[index])
                outcome = std::unexpected(duplicate_member(key, value));
            else
                outcome =
                    Codec<typename std::remove_cvref_t<decltype(field)>::member_type>::read(value, out.*field.member);
            seen[index] = true;
            return true;
        });
        if (!outcome)
            return outcome;
    }
    JsonResult<void> outcome;
    detail::any_field<T>([&](const auto& field, auto index) {
        if (seen[index] || detail::omittable_from_object<T>(field))
            return false;
        outcome = std::unexpected(JsonError::missing_field(field.key(rule)));
        return true;
    });
    return outcome;
}

// Reads the fields of T from an array of their values in declaration order.
template <FieldList T>
JsonResult<void> read_elements(std::span<const Node> elements, T& out, const StructLabel& label)
{
    constexpr std::size_t count = detail::field_count<T>;
    if (elements.size() > count)
        return std::unexpected(JsonError::invalid_length(elements.size(), label.with_fields(count)));
    JsonResult<void> outcome;
    detail::any_field<T>([&](const auto& field, auto index) {
        if (index < elements.size())
            outcome = Codec<typename std::remove_cvref_t<decltype(field)>::member_type>::read(
                elements[index], out.*field.member);
        else if (!detail::omittable_from_array<T>(field))
            outcome = std::unexpected(JsonError::invalid_length(elements.size(), label.with_fields(count)));
        return !outcome;
    });
    return outcome;
}

// Reads an object's members straight from text into `out`, which holds T's defaults, as
// read_members would read them from its tree. A repeated key or a missing field is left to
// read_members (Redo), which words and places it.
template <FieldList T>
ReadOutcome stream_members(TextCursor& cursor, T& out)
{
    constexpr KeyRule rule = key_rule<T>();
    bool empty = false;
    if (!cursor.begin_object(empty))
        return ReadOutcome::Failed;
    std::array<bool, detail::field_count<T>> seen{};
    for (bool more = !empty; more;) {
        std::string_view key;
        if (!cursor.key(key))
            return ReadOutcome::Failed;
        ReadOutcome read = ReadOutcome::Read;
        const bool known = detail::any_field<T>([&](const auto& field, auto index) {
            if (key != field.key(rule))
                return false;
            read = seen[index] ? ReadOutcome::Redo : read_streamed(cursor, out.*field.member);
            seen[index] = true;
            return true;
        });
        if (!known && !cursor.skip())
            return ReadOutcome::Failed;
        if (read != ReadOutcome::Read)
            return read;
        if (!cursor.next_member(more))
            return ReadOutcome::Failed;
    }
    const bool missing = detail::any_field<T>(
        [&](const auto& field, auto index) { return !seen[index] && !detail::omittable_from_object<T>(field); });
    return missing ? ReadOutcome::Redo : ReadOutcome::Read;
}

template <FieldList T, class Sink>
void write_members(Sink& sink, const T& value)
{
    constexpr KeyRule rule = key_rule<T>();
    detail::any_field<T>([&](const auto& field, auto) {
        sink.key(field.key(rule));
        Codec<typename std::remove_cvref_t<decltype(field)>::member_type>::write(sink, value.*field.member);
        return false;
    });
}

template <class T>
inline constexpr bool is_list = false;
template <class T>
inline constexpr bool is_list<std::vector<T>> = true;

// The type of a field. Lists are described in place, unless the schema asks for references to the
// standard list description (`static constexpr bool lists_by_reference = true;`).
template <FieldList T, class Member>
describe::DataType describe_member(describe::TypeCollection& types)
{
    if constexpr (is_list<Member> && requires { Schema<T>::lists_by_reference; }) {
        if constexpr (Schema<T>::lists_by_reference)
            return describe::list_ref(types, Codec<typename Member::value_type>::describe(types));
    }
    return Codec<Member>::describe(types);
}

template <FieldList T>
std::vector<describe::Field> describe_fields(describe::TypeCollection& types)
{
    using describe::Attribute;
    std::vector<describe::Field> fields;
    detail::any_field<T>([&](const auto& field, auto) {
        using Member = typename std::remove_cvref_t<decltype(field)>::member_type;
        describe::Field described{std::string(field.declared.view()), std::string(field.docs),
            describe_member<T, Member>(types), {}};
        if constexpr (is_optional<Member>)
            described.attributes.push_back({Attribute::Name::Nullable, std::nullopt});
        if (field.presence == Presence::Defaulted)
            described.attributes.push_back({Attribute::Name::Default, std::nullopt});
        if (!field.rename.empty()) {
            described.attributes.push_back({Attribute::Name::RenameSerialize, std::string(field.rename)});
            described.attributes.push_back({Attribute::Name::RenameDeserialize, std::string(field.rename)});
        }
        fields.push_back(std::move(described));
        return false;
    });
    return fields;
}

template <Record T>
struct Codec<T> {
    static const TypeInfo& info() { return Schema<T>::info; }

    static JsonResult<void> read(const Node& node, T& out)
    {
        T value = detail::initial_value<T>();
        JsonResult<void> outcome;
        if (const Node::Object* members = node.as_object())
            outcome = read_members(*members, value);
        else if (const Node::Array* elements = node.as_array())
            outcome = read_elements(*elements, value, StructLabel{info().name});
        else
            outcome = std::unexpected(
                JsonError::invalid_type(describe_unexpected(node), fmt::format("struct {}", info().name)));
        if (outcome)
            out = std::move(value);
        return placed(std::move(outcome), node);
    }

    // The object form only; the array form is read from its tree.
    static ReadOutcome stream(TextCursor& cursor, T& out)
    {
        if (cursor.peek() != '{')
            return ReadOutcome::Redo;
        T value = detail::initial_value<T>();
        const ReadOutcome read = stream_members(cursor, value);
        if (read == ReadOutcome::Read)
            out = std::move(value);
        return read;
    }

    template <class Sink>
    static void write(Sink& sink, const T& value)
    {
        sink.begin_object();
        write_members(sink, value);
        sink.end_object();
    }

    static describe::DataType describe(describe::TypeCollection& types) { return binding_ref<T>(types); }

    static describe::Shape shape(describe::TypeCollection& types)
    {
        return describe::StructShape{describe_fields<T>(types)};
    }

    // A record whose keys are its declared names carries no rename rule.
    static std::vector<describe::Attribute> attributes()
    {
        std::vector<describe::Attribute> attributes;
        if (key_rule<T>() == KeyRule::CamelCase)
            attributes = camel_case_rules();
        if (has_container_default<T>())
            attributes.push_back({describe::Attribute::Name::Default, std::nullopt});
        return attributes;
    }
};

} // namespace pellix_core::json
