#pragma once

// A transaction that rolls back unless it was committed: whatever fails between BEGIN and COMMIT,
// the connection leaves the transaction and the file keeps its earlier state.

#include "pellix_core/result.hpp"

namespace pellix_storage::sqlite {

class Connection;

class Transaction {
public:
    enum class Mode {
        // Takes the write lock at the first write; what the library's own writes use.
        Deferred,
        // Takes the write lock at BEGIN, so no other writer can slip in between a read of the
        // schema version and the migration that follows it.
        Immediate,
    };

    [[nodiscard]] static pellix_core::Result<Transaction> begin(Connection& connection, Mode mode);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    // Rolls back when the connection is still inside the transaction; a failing rollback is
    // ignored, because the first failure is the one the caller reports.
    ~Transaction();

    [[nodiscard]] pellix_core::Result<void> commit();

private:
    explicit Transaction(Connection& connection);

    Connection* m_connection;
};

} // namespace pellix_storage::sqlite
