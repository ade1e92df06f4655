/*
 * Turns command declarations, which are types, into descriptions that exist at run time.
 * `command_bindings_of` expands the command list, and `describe_command` chooses for each command,
 * at compile time, a shared builder or the general `describe_declared`. Both routes describe
 * arguments before the answer and use `result_binding_ref` for fallible answers. The type
 * collection is the one state they share, so the order of these calls is the order in which types
 * reach it. Names are checked for repeats last, on the finished list.
 */
#pragma once

// The descriptions of the commands, built from their declarations (commands.hpp) in the order
// they are listed, registering every type they mention in the collection. Commands of the four
// common signatures are described by the shared builders.

#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/registry/command_declaration.hpp"
#include "commands/registry/command_description.hpp"
#include "commands/registry/commands.hpp"
#include "error/command_error.hpp"
#include "pellix_core/describe/standard_types.hpp"
#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::commands::registry {

namespace describe = pellix_core::describe;

// The shape of a value a command answers: lists refer to the standard list description, the
// empty tuple stands for no value.
template <class T>
struct AnswerShape {
    static describe::DataType of(describe::TypeCollection& types) { return pellix_core::json::Codec<T>::describe(types); }
};
// Keeps `Fallible<void>` from asking for a codec of void.
template <>
struct AnswerShape<void> {
    static describe::DataType of(describe::TypeCollection&) { return describe::DataType::unit(); }
};
// The caller receives T's JSON whoever wrote the text. Forwarding to `AnswerShape<T>` rather than
// to the codec means a written vector still gets the list description.
template <class T>
struct AnswerShape<Written<T>> {
    static describe::DataType of(describe::TypeCollection& types) { return AnswerShape<T>::of(types); }
};
template <class T>
struct AnswerShape<std::vector<T>> {
    static describe::DataType of(describe::TypeCollection& types)
    {
        // The element is described before the list that refers to it. Only the outer vector is
        // handled here: for a vector of vectors, the inner one is described by its codec.
        describe::DataType element = pellix_core::json::Codec<T>::describe(types);
        return describe::list_ref(types, std::move(element));
    }
};

template <class T>
describe::DataType answer_shape(describe::TypeCollection& types)
{
    return AnswerShape<T>::of(types);
}

// Result<T, CommandError>: T's types, then CommandError, then the result itself.
template <class T>
describe::DataType result_binding_ref(describe::TypeCollection& types)
{
    // The two sides are named locals because the evaluation order of function arguments is
    // unspecified; described inside the call below, they could reach the collection in either
    // order.
    describe::DataType ok = answer_shape<T>(types);
    describe::DataType error = pellix_core::json::Codec<error::CommandError>::describe(types);
    return describe::result_ref(types, std::move(ok), std::move(error));
}

// The shared builders: a whole synchronous command of each common signature.
CommandDescription recorder_command_binding(std::string_view name, std::string_view docs, describe::TypeCollection& types);
CommandDescription id_command_binding(std::string_view name, std::string_view docs, describe::TypeCollection& types);
// The text argument's name also serves as its JSON key, with no camel case conversion.
CommandDescription id_text_command_binding(
    std::string_view name, std::string_view text_argument, std::string_view docs, describe::TypeCollection& types);
CommandDescription path_command_binding(
    std::string_view name, std::string_view path_argument, std::string_view docs, describe::TypeCollection& types);

// Works from the type A alone. An argument declared as "window_id" gets that name and the key
// "windowId". The codec is asked directly, so a vector argument does not go through the list form
// used for answers.
template <class A>
ArgumentDescription describe_argument(describe::TypeCollection& types)
{
    return {std::string(A::name), std::string(A::key), pellix_core::json::Codec<typename A::type>::describe(types),
        A::optional};
}

// Left undefined, so a command whose answer is not Value, Nothing or Fallible does not compile.
template <class Answer>
struct AnswerOf;
template <class T>
struct AnswerOf<Value<T>> {
    static constexpr AnswerKind kind = AnswerKind::Value;
    static std::optional<describe::DataType> result(describe::TypeCollection& types) { return answer_shape<T>(types); }
};
template <>
struct AnswerOf<Nothing> {
    static constexpr AnswerKind kind = AnswerKind::Nothing;
    // No result at all, unlike `Fallible<void>`, whose result exists and has the unit type on its
    // success side.
    static std::optional<describe::DataType> result(describe::TypeCollection&) { return std::nullopt; }
};
template <class T>
struct AnswerOf<Fallible<T>> {
    static constexpr AnswerKind kind = AnswerKind::Fallible;
    static std::optional<describe::DataType> result(describe::TypeCollection& types)
    {
        return result_binding_ref<T>(types);
    }
};

// Any command, argument by argument.
template <class C>
CommandDescription describe_declared(describe::TypeCollection& types)
{
    // The result starts empty and is filled after the arguments, so that their types are
    // registered first.
    CommandDescription described{std::string(C::name), std::string(C::docs), {}, AnswerOf<typename C::answer>::kind,
        std::nullopt, C::runs};
    // Each declared argument is an empty object made only so that `decltype` can recover its type.
    // The comma fold runs left to right and keeps the declared order; with no arguments it pushes
    // nothing.
    std::apply([&](auto... argument) { (described.arguments.push_back(describe_argument<decltype(argument)>(types)), ...); },
        typename C::arguments{});
    described.result = AnswerOf<typename C::answer>::result(types);
    return described;
}

template <class Arguments>
struct ArgumentTypes;
template <class... A>
struct ArgumentTypes<std::tuple<A...>> {
    using type = std::tuple<typename A::type...>;
};

// The match is exact in type, order and count: an optional string does not pass for a string, and
// an empty `Expected` accepts only a command without arguments.
template <class C, class... Expected>
constexpr bool argument_types_are()
{
    return std::is_same_v<typename ArgumentTypes<typename C::arguments>::type, std::tuple<Expected...>>;
}

template <class C>
constexpr bool first_argument_is_id()
{
    // The empty case must be discarded at compile time, since element 0 of an empty tuple does not
    // compile. `describe_command` does instantiate this for commands without arguments, because
    // `&&` in its conditions does not stop instantiation.
    if constexpr (std::tuple_size_v<typename C::arguments> == 0)
        return false;
    else
        return std::tuple_element_t<0, typename C::arguments>::name == "id";
}

template <class C>
CommandDescription describe_command(describe::TypeCollection& types)
{
    using pellix_core::domain::capture::RecorderStatus;
    using pellix_core::domain::recording::RecordingId;
    using Answer = typename C::answer;
    // This test comes first because the shared builders write Sync themselves; an asynchronous
    // command sent to one would be described with the wrong run kind.
    if constexpr (C::runs != Runs::Sync) {
        return describe_declared<C>(types);
    } else if constexpr (std::is_same_v<Answer, Fallible<RecorderStatus>> && argument_types_are<C>()) {
        return recorder_command_binding(C::name, C::docs, types);
    } else if constexpr (std::is_same_v<Answer, Fallible<void>> && argument_types_are<C, RecordingId>() &&
        first_argument_is_id<C>()) {
        return id_command_binding(C::name, C::docs, types);
    } else if constexpr (std::is_same_v<Answer, Fallible<void>> && argument_types_are<C, RecordingId, std::string>() &&
        first_argument_is_id<C>()) {
        // A synchronous `Fallible<void>` command with "id" and a string "title" fails the id-only
        // test, which wants one argument, and arrives here with "title" as the text argument.
        return id_text_command_binding(C::name, std::tuple_element_t<1, typename C::arguments>::name, C::docs, types);
    } else if constexpr (std::is_same_v<Answer, Fallible<void>> && argument_types_are<C, std::string>()) {
        // The string may have any name, as the declared one is passed on.
        return path_command_binding(C::name, std::tuple_element_t<0, typename C::arguments>::name, C::docs, types);
    } else {
        // Takes the remaining synchronous commands, for example one that answers a Value, or one
        // whose RecordingId argument is not called "id".
        return describe_declared<C>(types);
    }
}

// The message that stops start-up when two commands share a name.
std::string duplicate_command_message(std::string_view name);

// The first name listed twice, if any.
std::optional<std::string> repeated_name(const std::vector<CommandDescription>& commands);

// The unnamed parameter is there only to deduce `Commands`.
template <class... Commands>
pellix_core::Result<std::vector<CommandDescription>> command_bindings_of(
    CommandList<Commands...>, describe::TypeCollection& types)
{
    std::vector<CommandDescription> commands;
    commands.reserve(sizeof...(Commands));
    (commands.push_back(describe_command<Commands>(types)), ...);
    // By now every command has been described, so `types` is already filled even when a repeated
    // name turns the whole list into an error.
    if (auto repeated = repeated_name(commands))
        return std::unexpected(pellix_core::CoreError::invalid_input(duplicate_command_message(*repeated)));
    return commands;
}

// Every command of the application, in registration order; every call gives the same list.
pellix_core::Result<std::vector<CommandDescription>> command_bindings(describe::TypeCollection& types);

} // namespace pellix_desktop_lib::commands::registry
