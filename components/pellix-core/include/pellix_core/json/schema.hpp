#pragma once

// The one declaration of each shared type from which its JSON reader, its writers and its type
// description are all derived, so the three cannot drift apart.
//
//   template <> struct Schema<RecordingMeta> {          a record
//       static constexpr TypeInfo info{"RecordingMeta", "pellix_core::domain::recording", " A recording …"};
//       static constexpr auto fields = std::tuple{
//           required("id", &RecordingMeta::id),
//           defaulted("hide_cursor", &RecordingMeta::…, " Leave the cursor out …"),
//           optional("audio_app", &…)};
//       static constexpr bool container_default = true;   // optional: missing keys take T{}'s values
//   };
//   template <> struct EnumSchema<RecordingKind> {       an enum without data
//       static constexpr TypeInfo info{…};
//       static constexpr std::array variants{enum_variant(RecordingKind::Screen, "Screen"), …};
//   };
//   template <> struct TaggedSchema<CaptureSource> {     a std::variant tagged by "type"
//       static constexpr TypeInfo info{…};
//       static constexpr auto variants = std::tuple{alternative<Display>("Display", " docs"), …};
//   };
//
// The alternatives of a tagged enum declare their fields with Schema<Alternative> and no `info`;
// their keys are the declared names unless `static constexpr KeyRule keys = KeyRule::CamelCase`
// or a field is `.renamed("displayId")`. Defaults are the types' own member initialisers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace pellix_core::json {

// Declared names are at most this long.
inline constexpr std::size_t max_name_length = 47;

// A name held in a constant, with the lower camel case form computed when it is declared.
struct FixedText {
    char text[max_name_length + 1]{};
    std::uint8_t length = 0;

    constexpr std::string_view view() const { return {text, length}; }
    constexpr void push(char c) { text[length++] = c; }
};

consteval std::size_t checked_length(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    if (length > max_name_length)
        throw "declared name is too long"; // only ever evaluated at compile time
    return length;
}

consteval FixedText fixed_text(const char* text)
{
    FixedText fixed;
    for (std::size_t at = 0, length = checked_length(text); at < length; ++at)
        fixed.push(text[at]);
    return fixed;
}

// `created_at` → "createdAt": each underscore is dropped and the letter after it capitalised.
consteval FixedText camel_from_snake(const char* text)
{
    FixedText fixed;
    bool capitalise = false;
    for (std::size_t at = 0, length = checked_length(text); at < length; ++at) {
        char c = text[at];
        if (c == '_') {
            capitalise = true;
            continue;
        }
        fixed.push(capitalise && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        capitalise = false;
    }
    return fixed;
}

// `ResizeLeftRight` → "resizeLeftRight".
consteval FixedText camel_from_upper(const char* text)
{
    FixedText fixed = fixed_text(text);
    if (fixed.length > 0 && fixed.text[0] >= 'A' && fixed.text[0] <= 'Z')
        fixed.text[0] = static_cast<char>(fixed.text[0] - 'A' + 'a');
    return fixed;
}

struct TypeInfo {
    std::string_view name;
    std::string_view module_path;
    std::string_view docs = {};
};

enum class KeyRule { Declared, CamelCase };

// How a field is treated when its key is missing.
enum class Presence {
    Required, // a missing-field error
    Optional, // absent (the member is a std::optional)
    Defaulted, // the member keeps its default; marked as such in the description
};

template <class Owner, class Member>
struct Field {
    using owner_type = Owner;
    using member_type = Member;

    FixedText declared;
    FixedText camel;
    Member Owner::*member;
    Presence presence;
    std::string_view docs;
    std::string_view rename = {};

    constexpr Field renamed(std::string_view key) const
    {
        Field copy = *this;
        copy.rename = key;
        return copy;
    }

    constexpr std::string_view key(KeyRule rule) const
    {
        if (!rename.empty())
            return rename;
        return rule == KeyRule::CamelCase ? camel.view() : declared.view();
    }
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class Owner, class Member>
consteval Field<Owner, Member> required(const char* name, Member Owner::*member, std::string_view docs = {})
{
    return {fixed_text(name), camel_from_snake(name), member, Presence::Required, docs};
}

template <class Owner, class Member>
consteval Field<Owner, Member> optional(const char* name, Member Owner::*member, std::string_view docs = {})
{
    static_assert(is_optional<Member>, "an optional field holds a std::optional");
    return {fixed_text(name), camel_from_snake(name), member, Presence::Optional, docs};
}

template <class Owner, class Member>
consteval Field<Owner, Member> defaulted(const char* name, Member Owner::*member, std::string_view docs = {})
{
    return {fixed_text(name), camel_from_snake(name), member, Presence::Defaulted, docs};
}

template <class Enum>
struct EnumVariant {
    Enum value;
    FixedText declared;
    FixedText camel;
    std::string_view docs;
};

template <class Enum>
consteval EnumVariant<Enum> enum_variant(Enum value, const char* name, std::string_view docs = {})
{
    return {value, fixed_text(name), camel_from_upper(name), docs};
}

template <class Alternative>
struct TaggedVariant {
    using alternative_type = Alternative;
    FixedText declared;
    FixedText camel;
    std::string_view docs;
};

template <class Alternative>
consteval TaggedVariant<Alternative> alternative(const char* name, std::string_view docs = {})
{
    return {fixed_text(name), camel_from_upper(name), docs};
}

// Specialised once per type, as shown above.
template <class T>
struct Schema;
template <class T>
struct EnumSchema;
template <class T>
struct TaggedSchema;

template <class T>
concept FieldList = requires
{
    std::tuple_size<decltype(Schema<T>::fields)>::value;
};

template <class T>
concept Record = FieldList<T> && requires
{
    Schema<T>::info;
};

template <class T>
concept PlainEnum = requires
{
    EnumSchema<T>::info;
    EnumSchema<T>::variants;
};

template <class T>
concept TaggedEnum = requires
{
    TaggedSchema<T>::info;
    TaggedSchema<T>::variants;
};

template <class T>
constexpr KeyRule key_rule()
{
    if constexpr (requires { Schema<T>::keys; })
        return Schema<T>::keys;
    else if constexpr (Record<T>)
        return KeyRule::CamelCase;
    else
        return KeyRule::Declared;
}

template <class T>
constexpr bool has_container_default()
{
    if constexpr (requires { Schema<T>::container_default; })
        return Schema<T>::container_default;
    else
        return false;
}

} // namespace pellix_core::json
