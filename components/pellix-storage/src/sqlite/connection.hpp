#pragma once

// Our thin layer over the SQLite C API: a connection, its statements and transactions, each
// released by its destructor, and every failure turned into the core error's Storage kind.
//
// A connection is opened in SQLite's multi-thread mode: SQLite does not serialise its use, so the
// owner must (the library does so with its "library lock").

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "pellix_core/result.hpp"
#include "sqlite/statement.hpp"

struct sqlite3;

namespace pellix_storage::sqlite {

class Connection {
public:
    // Read-write, created when missing, URI file names, multi-thread mode and extended result
    // codes. A path holding a NUL character fails before SQLite is called; when SQLite cannot
    // open the file, its message is followed by ": " and the path.
    [[nodiscard]] static pellix_core::Result<Connection> open(const std::filesystem::path& path);

    // Exactly one statement; text after it is refused rather than silently dropped.
    [[nodiscard]] pellix_core::Result<Statement> prepare(std::string_view sql);
    // One statement without parameters, stepped to its end; rows are ignored.
    [[nodiscard]] pellix_core::Result<void> execute(std::string_view sql);
    // A script of several statements, run one after the other; the first failure stops it.
    [[nodiscard]] pellix_core::Result<void> execute_script(std::string_view sql);

    [[nodiscard]] pellix_core::Result<void> set_busy_timeout(std::chrono::milliseconds timeout);

    // False in autocommit mode, true between BEGIN and COMMIT or ROLLBACK.
    bool in_transaction() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;

private:
    struct Close {
        void operator()(sqlite3* connection) const;
    };

    explicit Connection(sqlite3* connection);

    // Prepares the first statement of `sql`; the statement is empty when only blanks and
    // comments were left, and `rest` is what follows it.
    pellix_core::Result<std::pair<std::optional<Statement>, std::string_view>> prepare_first(std::string_view sql);

    std::unique_ptr<sqlite3, Close> m_connection;
};

} // namespace pellix_storage::sqlite
