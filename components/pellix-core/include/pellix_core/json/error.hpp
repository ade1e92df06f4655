#pragma once

// The error of the JSON reader and writer. Only a few texts of it are fixed by the records that
// raise them ("struct RecordingMeta with 6 elements", "UUID parsing failed: …"); the rest follows
// one wording throughout: "missing field `source`", "invalid type: string \"x\", expected u32".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace pellix_core {

// A lower-level error that a CoreError wraps: the "caused by" link of an error value.
class ErrorSource {
public:
    virtual ~ErrorSource() = default;
    virtual std::string display() const = 0;
    virtual std::string debug() const = 0;
};

} // namespace pellix_core

namespace pellix_core::json {

class JsonError final : public ErrorSource {
public:
    enum class Kind {
        Syntax,
        MissingField,
        DuplicateField,
        UnknownVariant,
        InvalidType,
        InvalidValue,
        InvalidLength,
        Custom,
        Write,
    };

    JsonError(Kind kind, std::string message)
        : m_kind(kind)
        , m_message(std::move(message))
    {
    }

    static JsonError syntax(std::string message) { return {Kind::Syntax, std::move(message)}; }
    static JsonError missing_field(std::string_view key);
    static JsonError duplicate_field(std::string_view key);
    // `expected` lists the type's own names in declaration order.
    static JsonError unknown_variant(std::string_view name, std::initializer_list<std::string_view> expected);
    static JsonError unknown_variant_of(std::string_view name, const std::string_view* expected, std::size_t count);
    // `unexpected` describes what was found (see describe_unexpected); `expected` what was wanted.
    static JsonError invalid_type(std::string_view unexpected, std::string_view expected);
    static JsonError invalid_value(std::string_view unexpected, std::string_view expected);
    static JsonError invalid_length(std::size_t length, std::string_view expected);
    static JsonError custom(std::string message) { return {Kind::Custom, std::move(message)}; }
    static JsonError write(std::string message) { return {Kind::Write, std::move(message)}; }

    // Where in the text read an error arose, kept until the text reader ends the message with
    // " at line L column C" (see `with_position` in parse.hpp). `offset` is a byte offset; what it
    // points at depends on `extent`.
    enum class Extent {
        // the byte itself: where a syntax error stopped reading
        Byte,
        // the last byte of the value that begins at `offset`
        ValueEnd,
        // the closing quote of the key of the member whose value begins at `offset`
        KeyEnd,
    };
    struct Spot {
        std::uint64_t offset;
        Extent extent;
    };

    Kind kind() const { return m_kind; }
    const std::string& message() const { return m_message; }
    const std::optional<Spot>& spot() const { return m_spot; }
    // The first spot given is kept: an inner value knows best where reading stopped.
    JsonError& place(std::uint64_t offset, Extent extent)
    {
        if (!m_spot)
            m_spot = Spot{offset, extent};
        return *this;
    }
    // Ends the message with the position and forgets the spot.
    void append_position(std::size_t line, std::size_t column);
    std::string display() const override { return m_message; }
    std::string debug() const override;

    friend bool operator==(const JsonError& left, const JsonError& right)
    {
        return left.m_kind == right.m_kind && left.m_message == right.m_message;
    }

private:
    Kind m_kind;
    std::string m_message;
    std::optional<Spot> m_spot;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

} // namespace pellix_core::json
