/*
 * Defines an error made of a kind plus either a wrapped IoError or JsonError, or a plain message.
 * source() tells the two cases apart, and message() and debug() build on it. display() puts a
 * prefix for the kind before the message, while debug() puts the kind's name around the payload.
 */
#include "pellix_core/error.hpp"

#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "pellix_core/debug_text.hpp"

namespace pellix_core {
namespace {

// Both tables are indexed by the numeric value of ErrorKind, so a new kind needs an entry in each,
// at the same position.
constexpr std::array<std::string_view, 7> kind_names{
    "Io", "Serialization", "Storage", "PermissionDenied", "NotFound", "InvalidInput", "Platform"};

constexpr std::array<std::string_view, 7> prefixes{"I/O error: ", "serialization error: ", "storage error: ",
    "permission denied: ", "not found: ", "invalid input: ", "platform error: "};

} // namespace

IoError::IoError(std::error_code code)
    : m_code(code)
    , m_message(code.message())
{
}

IoError::IoError(std::error_code code, std::string message)
    : m_code(code)
    , m_message(std::move(message))
{
}

// Must run before another call can change errno.
IoError IoError::from_errno()
{
    return IoError(std::error_code(errno, std::generic_category()));
}

std::string IoError::debug() const
{
    return fmt::format("IoError {{ code: {}, message: {} }}", m_code.value(), debug_quoted(m_message));
}

std::string_view kind_name(ErrorKind kind)
{
    return kind_names[static_cast<std::size_t>(kind)];
}

CoreError::CoreError(IoError error)
    : m_kind(ErrorKind::Io)
    , m_payload(std::move(error))
{
}

CoreError::CoreError(json::JsonError error)
    : m_kind(ErrorKind::Serialization)
    , m_payload(std::move(error))
{
}

CoreError::CoreError(std::error_code code)
    : CoreError(IoError(code))
{
}

// Pairs a kind with plain text; the factories below use it for the kinds that wrap no other error.
CoreError::CoreError(ErrorKind kind, std::string message)
    : m_kind(kind)
    , m_payload(std::move(message))
{
}

CoreError CoreError::storage(std::string message)
{
    return {ErrorKind::Storage, std::move(message)};
}
CoreError CoreError::permission_denied(std::string message)
{
    return {ErrorKind::PermissionDenied, std::move(message)};
}
CoreError CoreError::not_found(std::string message)
{
    return {ErrorKind::NotFound, std::move(message)};
}
CoreError CoreError::invalid_input(std::string message)
{
    return {ErrorKind::InvalidInput, std::move(message)};
}
CoreError CoreError::platform(std::string message)
{
    return {ErrorKind::Platform, std::move(message)};
}

std::string CoreError::message() const
{
    if (const ErrorSource* wrapped = source())
        return wrapped->display();
    // source() has ruled out both wrapped types, so the payload is the string.
    return std::get<std::string>(m_payload);
}

std::string CoreError::display() const
{
    std::string text(prefixes[static_cast<std::size_t>(m_kind)]);
    text.append(message());
    return text;
}

std::string CoreError::debug() const
{
    const ErrorSource* wrapped = source();
    std::string payload = wrapped ? wrapped->debug() : debug_quoted(std::get<std::string>(m_payload));
    return fmt::format("{}({})", kind_name(m_kind), payload);
}

const ErrorSource* CoreError::source() const
{
    if (const IoError* io = std::get_if<IoError>(&m_payload))
        return io;
    // Null for a plain message, which is how callers learn that nothing is wrapped.
    return std::get_if<json::JsonError>(&m_payload);
}

bool operator==(const CoreError& left, const CoreError& right)
{
    // Compares the shown text rather than the payloads, so two Io errors with the same message are
    // equal even if their codes differ.
    return left.m_kind == right.m_kind && left.display() == right.display();
}

} // namespace pellix_core
