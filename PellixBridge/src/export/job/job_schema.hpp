#pragma once

// The tables the strict job reader fills records from: per record type, its keys and where each
// value goes. A member's C++ type says what it holds and whether it may be left out
// (std::optional); only a list may be marked optional without being one, where the text's
// absence means an empty list. Records are reached through void pointers that the table's own
// accessors cast back, so one reader serves every record type.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pellix_bridge::exporting::job::schema {

struct RecordTable;

// Where one value of the text goes.
struct Slot {
    enum class Kind {
        Bool,
        Integer,
        Float,
        Text,
        FloatList,
        TextList,
        Record,
        RecordList,
    };

    Kind kind;
    // Null (and absence) is allowed.
    bool optional = false;
    // The member itself; for an optional member, the std::optional.
    void* member = nullptr;
    // For Record and RecordList.
    const RecordTable* table = nullptr;
    // An optional member: engages it and returns the value inside.
    void* (*engage)(void* member) = nullptr;
    // A RecordList: appends an element and returns it.
    void* (*append)(void* list) = nullptr;
};

enum class Need { Required, Optional };

struct Field {
    std::string_view name;
    Need need;
    Slot (*slot)(void* record);
};

struct RecordTable {
    std::span<const Field> fields;
};

// Specialised for every record type the tables name.
template <class Record>
const RecordTable& table_of();

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
    using inner = T;
};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {
    using element = T;
};

template <class>
struct member_of;
template <class Record, class T>
struct member_of<T Record::*> {
    using record = Record;
    using type = T;
};

template <class T>
Slot plain_slot(T* member)
{
    if constexpr (std::is_same_v<T, bool>)
        return {.kind = Slot::Kind::Bool, .member = member};
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return {.kind = Slot::Kind::Integer, .member = member};
    else if constexpr (std::is_same_v<T, double>)
        return {.kind = Slot::Kind::Float, .member = member};
    else if constexpr (std::is_same_v<T, std::string>)
        return {.kind = Slot::Kind::Text, .member = member};
    else if constexpr (std::is_same_v<T, std::vector<double>>)
        return {.kind = Slot::Kind::FloatList, .member = member};
    else if constexpr (std::is_same_v<T, std::vector<std::string>>)
        return {.kind = Slot::Kind::TextList, .member = member};
    else if constexpr (is_vector<T>::value) {
        using Element = typename is_vector<T>::element;
        return {.kind = Slot::Kind::RecordList,
            .member = member,
            .table = &table_of<Element>(),
            .append = [](void* list) -> void* { return &static_cast<std::vector<Element>*>(list)->emplace_back(); }};
    } else
        return {.kind = Slot::Kind::Record, .member = member, .table = &table_of<T>()};
}

template <class T>
Slot slot_of(T& member)
{
    if constexpr (is_optional<T>::value) {
        using Value = typename is_optional<T>::inner;
        Slot slot = plain_slot(static_cast<Value*>(nullptr));
        slot.optional = true;
        slot.member = &member;
        slot.engage = [](void* optional) -> void* { return &static_cast<T*>(optional)->emplace(); };
        return slot;
    } else {
        return plain_slot(&member);
    }
}

} // namespace detail

// A key of `Member`'s record; required unless the member is a std::optional.
template <auto Member>
constexpr Field field(std::string_view name)
{
    using Traits = detail::member_of<decltype(Member)>;
    constexpr Need need = detail::is_optional<typename Traits::type>::value ? Need::Optional : Need::Required;
    return {name, need, [](void* record) {
                return detail::slot_of(static_cast<typename Traits::record*>(record)->*Member);
            }};
}

// A list member whose key may be left out (or null): then the list stays empty.
template <auto Member>
constexpr Field optional_list(std::string_view name)
{
    Field f = field<Member>(name);
    f.need = Need::Optional;
    f.slot = [](void* record) {
        using Traits = detail::member_of<decltype(Member)>;
        Slot slot = detail::slot_of(static_cast<typename Traits::record*>(record)->*Member);
        slot.optional = true;
        return slot;
    };
    return f;
}

} // namespace pellix_bridge::exporting::job::schema
