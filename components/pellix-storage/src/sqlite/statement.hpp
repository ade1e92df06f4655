#pragma once

// One prepared statement, finalised when it goes out of scope. Statements are not cached: each
// operation prepares, runs and drops its own. A Statement must not outlive its Connection, and the
// connection's user must serialise every call on both.

#include <cstdint>
#include <memory>
#include <string_view>

#include "pellix_core/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace pellix_storage::sqlite {

class Statement {
public:
    enum class Step { Row, Done };
    enum class ColumnType { Integer, Real, Text, Blob, Null };

    // Parameters are numbered from 1, as ?1, ?2 … in the text. Text is copied.
    [[nodiscard]] pellix_core::Result<void> bind_text(int index, std::string_view text);
    [[nodiscard]] pellix_core::Result<void> bind_integer(int index, std::int64_t value);

    [[nodiscard]] pellix_core::Result<Step> step();
    // Steps until the statement is done; rows it returns are ignored.
    [[nodiscard]] pellix_core::Result<void> run();

    // Columns are numbered from 0 and read only while step() is at a row. Text stays valid until
    // the next step.
    ColumnType column_type(int index) const;
    std::string_view column_text(int index) const;
    std::int64_t column_integer(int index) const;

private:
    friend class Connection;

    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };

    Statement(sqlite3* connection, sqlite3_stmt* statement);

    sqlite3* m_connection;
    std::unique_ptr<sqlite3_stmt, Finalize> m_statement;
};

std::string_view column_type_name(Statement::ColumnType type);

} // namespace pellix_storage::sqlite
