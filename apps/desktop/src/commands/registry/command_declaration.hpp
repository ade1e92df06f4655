#pragma once

// How a command is declared: its name, how it runs, what it answers, its documentation and its
// arguments, all in one type, so the description, the argument reading and the check of an
// attached handler come from the same place:
//
//   using rename_recording = Command<"rename_recording", Runs::Sync, Fallible<void>, no_docs,
//       Arg<"id", RecordingId>, Arg<"title", std::string>>;
//
// An argument's JSON key is its name in lower camel case; a std::optional argument may be null
// or left out.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/json/schema.hpp"

namespace pellix_desktop_lib::commands::registry {

// Text given as a template argument.
template <std::size_t N>
struct Literal {
    char text[N]{};

    constexpr Literal(const char (&value)[N]) { std::copy_n(value, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

inline constexpr Literal no_docs{""};

// Sync runs inside the router call on the main thread, Async as a task; RouterAsync is a task
// the router starts itself; Inline is carried out by the router.
enum class Runs { Sync, Async, RouterAsync, Inline };

// What a command answers: a value with no error side, null, or a value or a CommandError
// (Fallible<void> answers null on success).
template <class T>
struct Value {
    using type = T;
};
struct Nothing {};
template <class T>
struct Fallible {
    using type = T;
};

// A value of type T whose JSON text the handler has written itself, answered as that text and
// described as T (a preview plan of tens of megabytes is written while it is made).
template <class T>
struct Written {
    std::string text;
};

template <Literal Name, class T>
struct Arg {
    using type = T;
    static constexpr std::string_view name = Name.view();
    static constexpr pellix_core::json::FixedText key_text = pellix_core::json::camel_from_snake(Name.text);
    static constexpr std::string_view key = key_text.view();
    static constexpr bool optional = pellix_core::json::is_optional<T>;
};

template <Literal Name, Runs How, class Answer, Literal Docs, class... Args>
struct Command {
    static constexpr std::string_view name = Name.view();
    static constexpr Runs runs = How;
    using answer = Answer;
    static constexpr std::string_view docs = Docs.view();
    using arguments = std::tuple<Args...>;
};

template <class... Commands>
struct CommandList {};

} // namespace pellix_desktop_lib::commands::registry
