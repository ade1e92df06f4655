/*
 * Wraps one prepared statement: values are bound, step() moves through the rows, and the column
 * readers look at the current row. SQLite result codes become either a Step or a storage error,
 * with the message read from the connection the statement belongs to. There is no reset, so
 * binding has to come before the first step and a finished statement is not meant for reuse.
 */
#include "sqlite/statement.hpp"

#include <array>

#include <sqlite3.h>

#include "sqlite/error.hpp"

namespace pellix_storage::sqlite {

using pellix_core::Result;

void Statement::Finalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

Statement::Statement(sqlite3* connection, sqlite3_stmt* statement)
    : m_connection(connection)
    , m_statement(statement)
{
}

Result<void> Statement::bind_text(int index, std::string_view text)
{
    int code = sqlite3_bind_text64(
        m_statement.get(), index, text.data(), static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    // An index the statement has no parameter for fails here too.
    if (code != SQLITE_OK)
        return std::unexpected(storage_error(m_connection, code));
    return {};
}

Result<void> Statement::bind_integer(int index, std::int64_t value)
{
    int code = sqlite3_bind_int64(m_statement.get(), index, value);
    if (code != SQLITE_OK)
        return std::unexpected(storage_error(m_connection, code));
    return {};
}

Result<Statement::Step> Statement::step()
{
    int code = sqlite3_step(m_statement.get());
    if (code == SQLITE_ROW)
        return Step::Row;
    if (code == SQLITE_DONE)
        return Step::Done;
    // Everything else is a failure, a busy database included.
    return std::unexpected(storage_error(m_connection, code));
}

Result<void> Statement::run()
{
    for (;;) {
        Step step_result = PELLIX_TRY(step());
        if (step_result == Step::Done)
            return {};
    }
}

Statement::ColumnType Statement::column_type(int index) const
{
    // Ask for the type before reading the value, since a read that converts the column leaves its
    // type undefined.
    switch (sqlite3_column_type(m_statement.get(), index)) {
    case SQLITE_INTEGER:
        return ColumnType::Integer;
    case SQLITE_FLOAT:
        return ColumnType::Real;
    case SQLITE_TEXT:
        return ColumnType::Text;
    case SQLITE_BLOB:
        return ColumnType::Blob;
    default:
        return ColumnType::Null;
    }
}

std::string_view Statement::column_text(int index) const
{
    // The text must be fetched before its length: this call may convert the value, and the byte
    // count is that of the converted form. The integer 42 gives "42" and length 2.
    const unsigned char* text = sqlite3_column_text(m_statement.get(), index);
    // SQL NULL reads as an empty view, just like empty text; column_type() tells them apart.
    if (text == nullptr)
        return {};
    int length = sqlite3_column_bytes(m_statement.get(), index);
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

std::int64_t Statement::column_integer(int index) const
{
    // SQLite converts other types: NULL gives 0.
    return sqlite3_column_int64(m_statement.get(), index);
}

std::string_view column_type_name(Statement::ColumnType type)
{
    // Same order as the ColumnType enumerators, which serve as the index: Text is 2 and names[2]
    // is "Text".
    constexpr std::array<std::string_view, 5> names{"Integer", "Real", "Text", "Blob", "Null"};
    return names[static_cast<std::size_t>(type)];
}

} // namespace pellix_storage::sqlite
