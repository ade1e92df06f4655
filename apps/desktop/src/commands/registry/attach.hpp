#pragma once

// Attaching a handler to a declared command:
//
//   attach<cmd::rename_recording>(&commands::library::rename_recording)
//
// The handler's last parameters are the command's arguments, of the declared types in the
// declared order; any before them are the services it uses, looked up by type when it runs. Its
// return type is what the command answers: T for Value<T>, void for Nothing,
// std::expected<T, CommandError> for Fallible<T>; an asynchronous command's handler may return a
// frame::Deferred of that instead, and answers when it settles. A mismatch does not compile.
//
// Running it reads the arguments from the invocation's JSON object by their keys, as declared,
// and answers the JSON text to resolve or reject with. Argument failures and a missing service
// reject with a plain JSON string; a command's failure with its CommandError.

#include <expected>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <fmt/format.h>

#include "commands/frame/deferred.hpp"
#include "commands/frame/string_list.hpp"
#include "commands/registry/command_declaration.hpp"
#include "commands/registry/reply.hpp"
#include "error/command_error.hpp"
#include "pellix_core/domain/permission_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::commands::registry {

// The services handlers may ask for, by type; they outlive every handler run.
class CommandServices {
public:
    template <class T>
    void provide(T& service)
    {
        m_services[std::type_index(typeid(T))] = &service;
    }

    template <class T>
    T* find() const
    {
        auto found = m_services.find(std::type_index(typeid(T)));
        return found == m_services.end() ? nullptr : static_cast<T*>(found->second);
    }

private:
    std::map<std::type_index, void*> m_services;
};

// How an argument's value is read: by its type's codec, unless a reader of its own says otherwise.
template <class T>
struct ArgumentReader {
    static pellix_core::json::JsonResult<void> read(const pellix_core::json::Node& value, T& out)
    {
        return pellix_core::json::Codec<T>::read(value, out);
    }
};

// A permission kind is its name, or an object whose one key is its name, whatever that key holds.
template <>
struct ArgumentReader<pellix_core::domain::permission::PermissionKind> {
    static pellix_core::json::JsonResult<void> read(
        const pellix_core::json::Node& value, pellix_core::domain::permission::PermissionKind& out);
};

std::string invalid_arguments(std::string_view key, std::string_view command, std::string_view reason);

// `args` is null when the call carried bytes, which no argument accepts. A key given twice is
// refused rather than one of its values picked.
template <class A>
std::expected<typename A::type, std::string> read_argument(std::string_view command, const pellix_core::json::Node* args)
{
    using T = typename A::type;
    if (!args)
        return std::unexpected(invalid_arguments(A::key, command,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, A::key)));
    const pellix_core::json::Node* value = nullptr;
    if (const auto* members = args->as_object()) {
        for (const auto& [key, member] : *members) {
            if (key != A::key)
                continue;
            if (value)
                return std::unexpected(
                    invalid_arguments(A::key, command, pellix_core::json::JsonError::duplicate_field(A::key).message()));
            value = &member;
        }
    }
    if (!value || (A::optional && value->is_null())) {
        if constexpr (A::optional)
            return T{};
        else
            return std::unexpected(
                invalid_arguments(A::key, command, fmt::format("command {} missing required key {}", command, A::key)));
    }
    T read{};
    if (auto outcome = ArgumentReader<T>::read(*value, read); !outcome)
        return std::unexpected(invalid_arguments(A::key, command, outcome.error().message()));
    return read;
}

template <class Arguments>
struct ArgumentValues;
template <class... A>
struct ArgumentValues<std::tuple<A...>> {
    using type = std::tuple<typename A::type...>;
};

// The declared arguments of C, in order, or the plain-text failure of the first that fails.
template <class C>
std::expected<typename ArgumentValues<typename C::arguments>::type, std::string> read_arguments(
    const pellix_core::json::Node* args)
{
    using Values = typename ArgumentValues<typename C::arguments>::type;
    return [&]<class... A>(std::tuple<A...>*) -> std::expected<Values, std::string> {
        std::string failure;
        [[maybe_unused]] auto take = [&]<class One>(One*) {
            auto value = failure.empty() ? read_argument<One>(C::name, args) : std::expected<typename One::type, std::string>{};
            if (!value) {
                failure = std::move(value).error();
                return typename One::type{};
            }
            return std::move(*value);
        };
        // Braced initialisation reads the arguments in declaration order.
        Values values{take(static_cast<A*>(nullptr))...};
        if (!failure.empty())
            return std::unexpected(std::move(failure));
        return values;
    }(static_cast<typename C::arguments*>(nullptr));
}

template <class Answer>
struct HandlerResult;
template <class T>
struct HandlerResult<Value<T>> {
    using type = T;
};
template <>
struct HandlerResult<Nothing> {
    using type = void;
};
template <class T>
struct HandlerResult<Fallible<T>> {
    using type = std::expected<T, error::CommandError>;
};

template <class T>
struct IsWritten : std::false_type {};
template <class T>
struct IsWritten<Written<T>> : std::true_type {};

// A result becomes its reply's text by its type's JSON writer, unless its handler wrote the text
// itself (Written<T>).
template <class V>
Reply resolve_with(V&& value)
{
    using T = std::remove_cvref_t<V>;
    if constexpr (IsWritten<T>::value) {
        static_assert(!std::is_const_v<std::remove_reference_t<V>>, "a written reply is moved into the answer");
        return {Reply::Outcome::Resolve, std::move(value.text)};
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return frame::respond_string_list(value);
    } else {
        // A reply the memory cannot hold (a long recording's preview plan) fails the command,
        // not the process.
        try {
            auto text = pellix_core::json::to_text(value);
            if (!text)
                return reject_with_text(text.error().message());
            return {Reply::Outcome::Resolve, std::move(*text)};
        } catch (const std::bad_alloc&) {
            return reply_with_error(error::CommandError{"platform error: not enough memory for the reply"});
        }
    }
}

template <class Answer, class R>
Reply answer_reply(R&& result)
{
    if constexpr (std::is_same_v<Answer, Nothing>)
        return {Reply::Outcome::Resolve, "null"};
    else if constexpr (requires { typename Answer::type; } && std::is_same_v<Answer, Fallible<typename Answer::type>>) {
        if (!result)
            return reply_with_error(result.error());
        if constexpr (std::is_void_v<typename Answer::type>)
            return {Reply::Outcome::Resolve, "null"};
        else
            return resolve_with(std::move(*result));
    } else
        return resolve_with(std::forward<R>(result));
}

struct AttachedHandler {
    // Called once with the command's answer: within `body` for a handler that answers at once,
    // later and on another thread for one that answers a Deferred.
    using Answer = std::function<void(Reply)>;

    std::string_view name;
    // Takes the arguments' object, or null for a call that carried bytes.
    std::function<void(const CommandServices&, const pellix_core::json::Node*, Answer)> body;

    // The answer, waiting for it when it comes later (tests).
    Reply run(const CommandServices& services, const pellix_core::json::Node& args) const;
    Reply run_on_bytes(const CommandServices& services) const;
};

template <class C, class R, class... Params>
AttachedHandler attach(R (*handler)(Params...))
{
    using Values = typename ArgumentValues<typename C::arguments>::type;
    constexpr std::size_t argument_count = std::tuple_size_v<Values>;
    static_assert(sizeof...(Params) >= argument_count, "the handler takes fewer parameters than the command's arguments");
    constexpr std::size_t service_count = sizeof...(Params) - argument_count;
    using ParamTypes = std::tuple<std::remove_cvref_t<Params>...>;
    static_assert(
        []<std::size_t... I>(std::index_sequence<I...>) {
            return (std::is_same_v<std::tuple_element_t<service_count + I, ParamTypes>, std::tuple_element_t<I, Values>> &&
                ...);
        }(std::make_index_sequence<argument_count>{}),
        "the handler's last parameters must be the command's arguments, of the declared types in order");
    using Expected = typename HandlerResult<typename C::answer>::type;
    constexpr bool deferred = std::is_same_v<R, frame::Deferred<Expected>>;
    static_assert(std::is_same_v<R, Expected> || deferred,
        "the handler must return what the command is declared to answer, or a Deferred of it");
    // A sync command's answer must be there when the router's call returns.
    static_assert(!deferred || C::runs == Runs::Async || C::runs == Runs::RouterAsync,
        "only an asynchronous command may answer later");

    return {C::name,
        [handler](const CommandServices& services, const pellix_core::json::Node* args, AttachedHandler::Answer answer) {
            using ParamList = std::tuple<Params...>;
            auto services_found = [&]<std::size_t... S>(std::index_sequence<S...>) {
                return std::tuple<std::remove_reference_t<std::tuple_element_t<S, ParamList>>*...>{
                    services.find<std::remove_cvref_t<std::tuple_element_t<S, ParamList>>>()...};
            }(std::make_index_sequence<service_count>{});
            bool missing = false;
            std::apply([&](auto*... service) { missing = ((service == nullptr) || ... || false); }, services_found);
            if (missing) {
                answer(reject_with_text(fmt::format("state not managed for field `state` on command `{}`. You must "
                                                    "call `.manage()` before using this command",
                    C::name)));
                return;
            }
            auto values = read_arguments<C>(args);
            if (!values) {
                answer(reject_with_text(values.error()));
                return;
            }
            auto call = [&](auto&&... all) { return handler(std::forward<decltype(all)>(all)...); };
            auto with_services = std::apply(
                [](auto*... service) { return std::tuple<decltype(*service)...>(*service...); }, services_found);
            if constexpr (std::is_void_v<R>) {
                std::apply(call, std::tuple_cat(with_services, std::move(*values)));
                answer(answer_reply<typename C::answer>(0));
            } else if constexpr (deferred) {
                std::apply(call, std::tuple_cat(with_services, std::move(*values)))
                    .then([answer = std::move(answer)](
                              Expected result) { answer(answer_reply<typename C::answer>(std::move(result))); });
            } else {
                answer(answer_reply<typename C::answer>(std::apply(call, std::tuple_cat(with_services, std::move(*values)))));
            }
        }};
}

} // namespace pellix_desktop_lib::commands::registry
