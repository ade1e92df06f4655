#pragma once

// Attaching a handler to a declared command:
//
//   attach<cmd::rename_recording>(&commands::library::rename_recording)
//
// The handler's last parameters are the command's arguments, of the declared types in the
// declared order; any before them are the services it uses, looked up by type when it runs. Its
// return type is what the command answers: T for Value<T>, void for Nothing,
// std::expected<T, CommandError> for Fallible<T>. A mismatch does not compile.
//
// Running it reads the arguments from the invocation's JSON object by their keys, as declared,
// and answers the JSON text to resolve or reject with. Argument failures and a missing service
// reject with a plain JSON string; a command's failure with its CommandError.

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>

#include <fmt/format.h>

#include "commands/registry/command_declaration.hpp"
#include "error/command_error.hpp"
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

struct Reply {
    enum class Outcome { Resolve, Reject };
    Outcome outcome;
    std::string json;

    friend bool operator==(const Reply&, const Reply&) = default;
};

Reply reject_with_text(std::string_view text);
Reply reply_with_error(const error::CommandError& error);

template <class A>
std::expected<typename A::type, std::string> read_argument(std::string_view command, const pellix_core::json::Node& args)
{
    using T = typename A::type;
    const pellix_core::json::Node* value = nullptr;
    if (const auto* members = args.as_object()) {
        for (const auto& [key, member] : *members) {
            if (key == A::key)
                value = &member;
        }
    }
    if (!value || (A::optional && value->is_null())) {
        if constexpr (A::optional)
            return T{};
        else
            return std::unexpected(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                A::key, command, command, A::key));
    }
    T read{};
    if (auto outcome = pellix_core::json::Codec<T>::read(*value, read); !outcome)
        return std::unexpected(
            fmt::format("invalid args `{}` for command `{}`: {}", A::key, command, outcome.error().message()));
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
    const pellix_core::json::Node& args)
{
    using Values = typename ArgumentValues<typename C::arguments>::type;
    return [&]<class... A>(std::tuple<A...>*) -> std::expected<Values, std::string> {
        std::string failure;
        auto take = [&]<class One>(One*) {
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
Reply resolve_with(const T& value)
{
    auto text = pellix_core::json::to_text(value);
    if (!text)
        return reject_with_text(text.error().message());
    return {Reply::Outcome::Resolve, std::move(*text)};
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
            return resolve_with(*result);
    } else
        return resolve_with(result);
}

struct AttachedHandler {
    std::string_view name;
    std::function<Reply(const CommandServices&, const pellix_core::json::Node&)> run;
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
    static_assert(std::is_same_v<R, typename HandlerResult<typename C::answer>::type>,
        "the handler must return what the command is declared to answer");

    return {C::name, [handler](const CommandServices& services, const pellix_core::json::Node& args) -> Reply {
                using ParamList = std::tuple<Params...>;
                auto services_found = [&]<std::size_t... S>(std::index_sequence<S...>) {
                    return std::tuple<std::remove_reference_t<std::tuple_element_t<S, ParamList>>*...>{
                        services.find<std::remove_cvref_t<std::tuple_element_t<S, ParamList>>>()...};
                }(std::make_index_sequence<service_count>{});
                bool missing = false;
                std::apply([&](auto*... service) { missing = ((service == nullptr) || ... || false); }, services_found);
                if (missing)
                    return reject_with_text(fmt::format("state not managed for field `state` on command `{}`. You must "
                                                        "call `.manage()` before using this command",
                        C::name));
                auto values = read_arguments<C>(args);
                if (!values)
                    return reject_with_text(values.error());
                auto call = [&](auto&&... all) { return handler(std::forward<decltype(all)>(all)...); };
                auto with_services = std::apply([](auto*... service) { return std::tuple<decltype(*service)...>(*service...); },
                    services_found);
                if constexpr (std::is_void_v<R>) {
                    std::apply(call, std::tuple_cat(with_services, std::move(*values)));
                    return answer_reply<typename C::answer>(0);
                } else {
                    return answer_reply<typename C::answer>(std::apply(call, std::tuple_cat(with_services, std::move(*values))));
                }
            }};
}

} // namespace pellix_desktop_lib::commands::registry
