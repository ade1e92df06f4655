#pragma once

// Records of one positional field, written as that field's value alone: a typed wrapper that
// gives a value of another type a name of its own (an event's payload, say).
//
//   template <> struct WrapperSchema<UpdateChanged> {
//       static constexpr TypeInfo info{"UpdateChanged", "…::updates", " Pushed to the UI …"};
//       static constexpr auto member = &UpdateChanged::status;
//   };

#include <vector>

#include "pellix_core/json/codec.hpp"
#include "pellix_core/json/named_type.hpp"
#include "pellix_core/json/schema.hpp"

namespace pellix_core::json {

template <class T>
struct WrapperSchema;

template <class T>
concept Wrapper = requires
{
    WrapperSchema<T>::info;
    WrapperSchema<T>::member;
};

template <class Owner, class Member>
Member member_type_of(Member Owner::*);

template <Wrapper T>
struct Codec<T> {
    using Inner = decltype(member_type_of(WrapperSchema<T>::member));

    static const TypeInfo& info() { return WrapperSchema<T>::info; }

    static JsonResult<void> read(const Node& node, T& out)
    {
        Inner value{};
        auto outcome = Codec<Inner>::read(node, value);
        if (outcome)
            out.*WrapperSchema<T>::member = std::move(value);
        return outcome;
    }

    template <class Sink>
    static void write(Sink& sink, const T& value)
    {
        Codec<Inner>::write(sink, value.*WrapperSchema<T>::member);
    }

    static describe::DataType describe(describe::TypeCollection& types) { return binding_ref<T>(types); }
    static describe::Shape shape(describe::TypeCollection& types)
    {
        return describe::NewtypeShape{Codec<Inner>::describe(types)};
    }
    static std::vector<describe::Attribute> attributes() { return {}; }
};

} // namespace pellix_core::json
