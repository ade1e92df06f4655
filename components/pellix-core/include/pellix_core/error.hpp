#pragma once

// The one error type of the back end's services. A CoreError is a plain value that may be moved
// across threads; its display text ("not found: recording …") is the only form in which a failure
// leaves the back end, in a command reply or a failure event.

#include <string>
#include <system_error>
#include <variant>

#include "pellix_core/json/error.hpp"

namespace pellix_core {

// The error an operating-system I/O call reported. The message is the system's own text unless
// the failing layer had a better one.
class IoError final : public ErrorSource {
public:
    explicit IoError(std::error_code code);
    IoError(std::error_code code, std::string message);

    // The calling thread's errno, as the I/O error it names.
    static IoError from_errno();

    std::error_code code() const { return m_code; }
    std::string display() const override { return m_message; }
    std::string debug() const override;

private:
    std::error_code m_code;
    std::string m_message;
};

// In declaration order; the order is part of the error's contract.
enum class ErrorKind {
    Io,
    Serialization,
    Storage,
    PermissionDenied,
    NotFound,
    InvalidInput,
    Platform,
};

class CoreError {
public:
    // The two wrapping kinds; implicit so that lower errors pass up through PELLIX_TRY unchanged.
    CoreError(IoError error);
    CoreError(json::JsonError error);
    CoreError(std::error_code code);

    static CoreError storage(std::string message);
    static CoreError permission_denied(std::string message);
    static CoreError not_found(std::string message);
    static CoreError invalid_input(std::string message);
    static CoreError platform(std::string message);

    ErrorKind kind() const { return m_kind; }

    // The kind's prefix followed by the message, unchanged: "not found: recording 1a2b…".
    std::string display() const;
    // The kind's name and the payload's debug form: NotFound("recording 1a2b…").
    std::string debug() const;
    // The wrapped lower error of Io and Serialization; null for the message kinds.
    const ErrorSource* source() const;
    // The message of a message kind, or the wrapped error's display text.
    std::string message() const;

    friend bool operator==(const CoreError& left, const CoreError& right);

private:
    CoreError(ErrorKind kind, std::string message);

    ErrorKind m_kind;
    std::variant<std::string, IoError, json::JsonError> m_payload;
};

std::string_view kind_name(ErrorKind kind);

} // namespace pellix_core
