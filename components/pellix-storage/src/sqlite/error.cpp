/*
 * Builds the storage errors for SQLite failures and for this layer's own; prepare_error extends
 * the text storage_error chose.
 */
#include "sqlite/error.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace pellix_storage::sqlite {

using pellix_core::CoreError;

CoreError storage_error(sqlite3* connection, int code)
{
    // A connection that recorded no failure would only say "not an error", so the code is
    // described instead.
    if (connection != nullptr && sqlite3_errcode(connection) != SQLITE_OK)
        return CoreError::storage(sqlite3_errmsg(connection));
    return CoreError::storage(fmt::format("{} (code {})", sqlite3_errstr(code), code));
}

CoreError prepare_error(sqlite3* connection, int code, std::string_view sql)
{
    CoreError error = storage_error(connection, code);
    // Negative when SQLite has no position to give.
    int offset = connection != nullptr ? sqlite3_error_offset(connection) : -1;
    if (offset < 0)
        return error;
    return CoreError::storage(fmt::format("{} in {} at offset {}", error.message(), sql, offset));
}

CoreError layer_error(std::string_view description)
{
    return CoreError::storage(std::string(description));
}

} // namespace pellix_storage::sqlite
