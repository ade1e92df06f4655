#include "typescript.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "pellix_core/describe/standard_types.hpp"

namespace pellix_bindgen {
namespace {

namespace describe = pellix_core::describe;
using describe::Attribute;
using describe::DataType;
using pellix_desktop_lib::commands::registry::AnswerKind;
using pellix_desktop_lib::commands::registry::CommandDescription;

const std::string result_path = std::string(describe::result_module) + "::Result";
const std::string list_path = std::string(describe::list_module) + "::Vec";

std::string camel_from_snake(std::string_view name)
{
    std::string camel;
    bool capitalise = false;
    for (char c : name) {
        if (c == '_') {
            capitalise = true;
            continue;
        }
        camel.push_back(capitalise && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        capitalise = false;
    }
    return camel;
}

std::string camel_from_upper(std::string_view name)
{
    std::string camel(name);
    if (!camel.empty() && camel[0] >= 'A' && camel[0] <= 'Z')
        camel[0] = static_cast<char>(camel[0] - 'A' + 'a');
    return camel;
}

std::optional<std::string> attribute_value(const std::vector<Attribute>& attributes, Attribute::Name name)
{
    for (const Attribute& attribute : attributes) {
        if (attribute.name == name)
            return attribute.value.value_or("");
    }
    return std::nullopt;
}

bool renames_to_camel(const std::vector<Attribute>& attributes)
{
    return attribute_value(attributes, Attribute::Name::RenameAllSerialize) == "camelCase";
}

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// A doc comment; "*/" in a text would end it early.
std::string doc_comment(std::string_view docs, std::string_view indent)
{
    if (docs.empty())
        return {};
    std::string text(docs);
    for (std::size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at + 2))
        text.replace(at, 2, "*\\/");
    std::string out = fmt::format("{}/**\n", indent);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out += fmt::format("{} *{}\n", indent, std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    return out + fmt::format("{} */\n", indent);
}

class Writer {
public:
    explicit Writer(const describe::TypeCollection& types)
        : m_types(types)
    {
    }

    pellix_core::Result<std::string> type_of(const DataType& type) const
    {
        switch (type.kind()) {
        case DataType::Kind::Primitive:
            return type.primitive() == describe::Primitive::Bool ? "boolean"
                : is_text(type.primitive())                      ? "string"
                                                                 : "number";
        case DataType::Kind::List: {
            auto element = type_of(type.inner());
            if (!element)
                return element;
            return array_of(*element);
        }
        case DataType::Kind::Optional: {
            auto inner = type_of(type.inner());
            if (!inner)
                return inner;
            return *inner + " | null";
        }
        case DataType::Kind::Tuple: {
            if (type.items().empty())
                return "null";
            auto items = joined(type.items());
            if (!items)
                return items;
            return "[" + *items + "]";
        }
        case DataType::Kind::Generic:
            return type.parameter();
        case DataType::Kind::Reference:
            return reference(type);
        }
        return std::unexpected(pellix_core::CoreError::invalid_input("unknown kind of type"));
    }

    pellix_core::Result<std::string> declaration(const describe::NamedType& type) const
    {
        auto body = this->body(type);
        if (!body)
            return body;
        std::string generics;
        if (!type.generics.empty()) {
            for (const std::string& parameter : type.generics)
                generics += (generics.empty() ? "" : ", ") + parameter;
            generics = "<" + generics + ">";
        }
        const std::string_view space = body->starts_with('\n') ? "" : " ";
        return fmt::format("{}export type {}{} ={}{};\n", doc_comment(type.docs, ""), type.name, generics, space, *body);
    }

private:
    static bool is_text(describe::Primitive primitive)
    {
        using describe::Primitive;
        return primitive == Primitive::String || primitive == Primitive::Path || primitive == Primitive::Uuid ||
            primitive == Primitive::UtcTime;
    }

    static std::string array_of(const std::string& element)
    {
        if (element.find(' ') != std::string::npos)
            return "(" + element + ")[]";
        return element + "[]";
    }

    pellix_core::Result<std::string> joined(const std::vector<DataType>& types) const
    {
        std::string out;
        for (const DataType& item : types) {
            auto text = type_of(item);
            if (!text)
                return text;
            out += (out.empty() ? "" : ", ") + *text;
        }
        return out;
    }

    pellix_core::Result<std::string> reference(const DataType& type) const
    {
        if (type.full_path() == list_path && type.items().size() == 1) {
            auto element = type_of(type.items()[0]);
            if (!element)
                return element;
            return array_of(*element);
        }
        const describe::NamedType* named = m_types.find(describe::type_text(type));
        if (!named)
            return std::unexpected(pellix_core::CoreError::invalid_input(
                fmt::format("{} is referred to but not described", describe::type_text(type))));
        if (type.items().empty())
            return named->name;
        auto arguments = joined(type.items());
        if (!arguments)
            return arguments;
        return named->name + "<" + *arguments + ">";
    }

    pellix_core::Result<std::string> fields(
        const std::vector<describe::Field>& fields, bool camel, std::string_view indent = "    ") const
    {
        std::string out;
        for (const describe::Field& field : fields) {
            auto type = type_of(field.type);
            if (!type)
                return type;
            std::string key = attribute_value(field.attributes, Attribute::Name::RenameSerialize)
                                  .value_or(camel ? camel_from_snake(field.name) : field.name);
            out += fmt::format("{}{}{}: {};\n", doc_comment(field.docs, indent), indent, key, *type);
        }
        return out;
    }

    pellix_core::Result<std::string> body(const describe::NamedType& type) const
    {
        const bool camel = renames_to_camel(type.attributes);
        if (const auto* record = std::get_if<describe::StructShape>(&type.shape)) {
            auto members = fields(record->fields, camel);
            if (!members)
                return members;
            return "{\n" + *members + "}";
        }
        if (const auto* newtype = std::get_if<describe::NewtypeShape>(&type.shape))
            return type_of(newtype->inner);
        if (std::holds_alternative<describe::BuiltinShape>(type.shape))
            return std::unexpected(pellix_core::CoreError::invalid_input(
                fmt::format("{} has no form of its own", type.full_path())));
        return choice(type, std::get<describe::EnumShape>(type.shape), camel);
    }

    pellix_core::Result<std::string> choice(
        const describe::NamedType& type, const describe::EnumShape& shape, bool camel) const
    {
        const std::optional<std::string> tag = attribute_value(type.attributes, Attribute::Name::Tag);
        std::string out;
        for (const describe::Variant& variant : shape.variants) {
            const std::string name = camel ? camel_from_upper(variant.name) : variant.name;
            std::string alternative;
            if (variant.positional && variant.fields.size() == 1) {
                // The standard result: the value, or the error, under its variant's name.
                auto inner = type_of(variant.fields[0].type);
                if (!inner)
                    return inner;
                alternative = variant.name == "Ok" ? fmt::format("{{ status: \"ok\"; data: {} }}", *inner)
                    : variant.name == "Err"        ? fmt::format("{{ status: \"error\"; error: {} }}", *inner)
                                                   : fmt::format("{{ {}: {} }}", quoted(variant.name), *inner);
            } else if (tag) {
                auto members = fields(variant.fields, renames_to_camel(variant.attributes), "        ");
                if (!members)
                    return members;
                alternative = members->empty()
                    ? fmt::format("{{ {}: {} }}", *tag, quoted(name))
                    : fmt::format("{{\n        {}: {};\n{}    }}", *tag, quoted(name), *members);
            } else if (variant.fields.empty()) {
                alternative = quoted(name);
            } else {
                return std::unexpected(pellix_core::CoreError::invalid_input(
                    fmt::format("{} has a variant with data but no tag", type.full_path())));
            }
            out += fmt::format("\n{}    | {}", doc_comment(variant.docs, "    "), alternative);
        }
        return out.empty() ? std::string("never") : out;
    }

    const describe::TypeCollection& m_types;
};

constexpr std::string_view preamble = R"(// Generated by pellix-bindgen from the command registry; do not edit.

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

let transport: Invoke = () => Promise.reject(new Error("no command transport is set"));

/** Sets how commands reach the back end (the window's IPC, or the test endpoint). */
export function setTransport(invoke: Invoke): void {
    transport = invoke;
}

/** The back end could not read a command's arguments: its plain-text answer. */
export class InvalidArguments extends Error {
    constructor(readonly command: string, message: string) {
        super(message);
        this.name = "InvalidArguments";
    }
}

function isCommandError(value: unknown): value is CommandError {
    return typeof value === "object" && value !== null && typeof (value as { message?: unknown }).message === "string";
}

export type Unlisten = () => void;
export type Listen = (event: string, handler: (payload: unknown) => void) => Promise<Unlisten>;

let eventTransport: Listen = () => Promise.reject(new Error("no event transport is set"));

/** Sets how events reach the page (the window's bridge, or the test endpoint's stream). */
export function setEventTransport(listen: Listen): void {
    eventTransport = listen;
}

/** Listens to an event without a type of its own, such as "camera-cutout-progress". */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
    return eventTransport(event, handler as (payload: unknown) => void);
}

async function answer<T>(command: string, args: Record<string, unknown>): Promise<T> {
    try {
        return (await transport(command, args)) as T;
    } catch (rejected) {
        if (typeof rejected === "string")
            throw new InvalidArguments(command, rejected);
        throw rejected;
    }
}

async function fallible<T>(command: string, args: Record<string, unknown>): Promise<Result<T, CommandError>> {
    try {
        return { status: "ok", data: (await transport(command, args)) as T };
    } catch (rejected) {
        if (typeof rejected === "string")
            throw new InvalidArguments(command, rejected);
        if (isCommandError(rejected))
            return { status: "error", error: rejected };
        throw rejected;
    }
}
)";

// "pellix-event" → "pellix_event", for the camel-case name of its listener.
std::string event_name_words(std::string_view name)
{
    std::string words(name);
    std::ranges::replace(words, '-', '_');
    return words;
}

pellix_core::Result<std::string> command_function(const Writer& writer, const CommandDescription& command)
{
    std::string parameters;
    std::string keys;
    for (const auto& argument : command.arguments) {
        auto type = writer.type_of(argument.type);
        if (!type)
            return type;
        const std::string name = camel_from_snake(argument.name);
        parameters += fmt::format("{}{}: {}", parameters.empty() ? "" : ", ", name, *type);
        keys += fmt::format("{}{}", keys.empty() ? "" : ", ", name == argument.key ? name : argument.key + ": " + name);
    }
    std::string answered = "null";
    std::string generic = "null";
    std::string call = "answer";
    if (command.answer == AnswerKind::Fallible) {
        // The reference's first argument is T.
        auto ok = writer.type_of(command.result->items().at(0));
        if (!ok)
            return ok;
        answered = fmt::format("Result<{}, CommandError>", *ok);
        generic = *ok;
        call = "fallible";
    } else if (command.answer == AnswerKind::Value) {
        auto value = writer.type_of(*command.result);
        if (!value)
            return value;
        answered = *value;
        generic = *value;
    }
    return fmt::format("{}    {}({}): Promise<{}> {{\n        return {}<{}>({}, {{{}}});\n    }},\n",
        doc_comment(command.docs, "    "), camel_from_snake(command.name), parameters, answered, call, generic,
        quoted(command.name), keys.empty() ? "" : " " + keys + " ");
}

} // namespace

pellix_core::Result<std::string> typescript_bindings(const describe::TypeCollection& types,
    const std::vector<CommandDescription>& commands, const std::vector<pellix_desktop_lib::events::UiEventDescription>& events)
{
    Writer writer(types);
    std::string out(preamble);
    std::map<std::string, std::string> declared; // name → full path
    for (const describe::NamedType* type : types.types()) {
        if (type->full_path() == list_path)
            continue;
        auto [slot, inserted] = declared.try_emplace(type->name, type->full_path());
        if (!inserted) {
            if (slot->second == type->full_path())
                continue; // another instantiation of a generic type already declared
            return std::unexpected(pellix_core::CoreError::invalid_input(
                fmt::format("{} and {} would share one name", slot->second, type->full_path())));
        }
        auto declaration = writer.declaration(*type);
        if (!declaration)
            return declaration;
        out += "\n" + *declaration;
    }
    out += "\nexport const commands = {\n";
    for (const CommandDescription& command : commands) {
        auto function = command_function(writer, command);
        if (!function)
            return function;
        out += *function;
    }
    out += "};\n";
    out += "\nexport const events = {\n";
    for (const auto& event : events) {
        auto payload = writer.type_of(event.payload);
        if (!payload)
            return payload;
        out += fmt::format("    {}: {{\n        listen: (handler: (payload: {}) => void): Promise<Unlisten> => listen<{}>({}, handler),\n    }},\n",
            camel_from_snake(event_name_words(event.name)), *payload, *payload, quoted(event.name));
    }
    out += "};\n";
    return out;
}

} // namespace pellix_bindgen
