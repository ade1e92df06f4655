/*
 * Opens SQLite databases and runs SQL text on them. Single statements and scripts both go through
 * prepare_first, which compiles one statement and hands back the unread text: prepare uses that
 * rest to refuse a second statement, execute_script to move on to the next. Failures are turned
 * into errors while the connection is still open, because the message is read from it.
 */
#include "sqlite/connection.hpp"

#include <climits>

#include <sqlite3.h>

#include "sqlite/error.hpp"

namespace pellix_storage::sqlite {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// The extended-result-codes open flag exists from SQLite 3.37.0 on; older libraries refuse
// unknown flags, so there it is switched on after opening instead.
constexpr int first_version_with_extended_code_flag = 3'037'000;

bool opens_with_extended_code_flag()
{
    // Asks the library loaded at run time, which may differ from the header compiled against.
    return sqlite3_libversion_number() >= first_version_with_extended_code_flag;
}

int open_flags()
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (opens_with_extended_code_flag())
        flags |= SQLITE_OPEN_EXRESCODE;
    return flags;
}

CoreError open_error(sqlite3* connection, int code, const std::string& path)
{
    CoreError error = storage_error(connection, code);
    // The low byte is the primary code, so extended forms match too: SQLITE_CANTOPEN_ISDIR is 526,
    // and 526 & 0xff is 14, SQLITE_CANTOPEN.
    if ((code & 0xff) != SQLITE_CANTOPEN)
        return error;
    return CoreError::storage(error.message() + ": " + path);
}

} // namespace

void Connection::Close::operator()(sqlite3* connection) const
{
    // The v2 form accepts a connection with unfinalised statements and puts off the real close
    // until they are gone.
    sqlite3_close_v2(connection);
}

Connection::Connection(sqlite3* connection)
    : m_connection(connection)
{
}

Result<Connection> Connection::open(const std::filesystem::path& path)
{
    const std::string& text = path.native();
    // c_str() would end at the NUL, so "a\0b" would open the file "a".
    if (text.find('\0') != std::string::npos)
        return std::unexpected(layer_error("path contains a NUL character"));

    sqlite3* opened = nullptr;
    int code = sqlite3_open_v2(text.c_str(), &opened, open_flags(), nullptr);
    // SQLite hands out a connection even when opening fails, to carry the message.
    Connection connection(opened);
    if (code != SQLITE_OK)
        return std::unexpected(open_error(opened, code, text));
    if (opened == nullptr)
        return std::unexpected(storage_error(nullptr, SQLITE_NOMEM));
    if (!opens_with_extended_code_flag())
        sqlite3_extended_result_codes(opened, 1);
    return connection;
}

Result<std::pair<std::optional<Statement>, std::string_view>> Connection::prepare_first(std::string_view sql)
{
    // SQLite takes the length as an int. Passing it also means the view needs no terminating NUL.
    if (sql.size() > static_cast<std::size_t>(INT_MAX))
        return std::unexpected(layer_error("statement text is too long"));
    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    int code = sqlite3_prepare_v2(m_connection.get(), sql.data(), static_cast<int>(sql.size()), &prepared, &tail);
    std::optional<Statement> statement;
    // Wrapped before the code is looked at, so the statement is finalised on every return.
    if (prepared != nullptr)
        statement.emplace(Statement(m_connection.get(), prepared));
    if (code != SQLITE_OK)
        return std::unexpected(prepare_error(m_connection.get(), code, sql));
    // The tail points into `sql` itself: for "BEGIN; COMMIT" it lies 6 bytes in, and the rest is "
    // COMMIT". The rest is therefore valid only as long as the caller's text.
    std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    return std::pair{std::move(statement), rest};
}

Result<Statement> Connection::prepare(std::string_view sql)
{
    auto [statement, rest] = PELLIX_TRY(prepare_first(sql));
    if (!statement)
        return std::unexpected(layer_error("no statement to prepare"));
    // Compiling the rest tells harmless text from a second statement: "SELECT 1; -- note" passes,
    // "SELECT 1; SELECT 2" does not.
    if (!rest.empty()) {
        auto [more, ignored] = PELLIX_TRY(prepare_first(rest));
        if (more)
            return std::unexpected(layer_error("more than one statement given where one was expected"));
    }
    return std::move(*statement);
}

Result<void> Connection::execute(std::string_view sql)
{
    Statement statement = PELLIX_TRY(prepare(sql));
    return statement.run();
}

Result<void> Connection::execute_script(std::string_view sql)
{
    // Each statement is compiled only after the one before it has run, so it can use a table that
    // one created. A failure does not undo earlier statements; that takes a transaction around the
    // script.
    while (!sql.empty()) {
        auto [statement, rest] = PELLIX_TRY(prepare_first(sql));
        if (!statement)
            return {};
        PELLIX_TRY(statement->run());
        sql = rest;
    }
    return {};
}

Result<void> Connection::set_busy_timeout(std::chrono::milliseconds timeout)
{
    // Zero or less turns waiting off, so a locked database fails at once.
    int code = sqlite3_busy_timeout(m_connection.get(), static_cast<int>(timeout.count()));
    if (code != SQLITE_OK)
        return std::unexpected(storage_error(m_connection.get(), code));
    return {};
}

bool Connection::in_transaction() const
{
    return sqlite3_get_autocommit(m_connection.get()) == 0;
}

std::int64_t Connection::changes() const
{
    return sqlite3_changes64(m_connection.get());
}

} // namespace pellix_storage::sqlite
