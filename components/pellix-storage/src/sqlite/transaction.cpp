/*
 * Ties BEGIN, COMMIT and ROLLBACK to an object's lifetime; a non-null m_connection marks the
 * object that still has to end the transaction.
 */
#include "sqlite/transaction.hpp"

#include "sqlite/connection.hpp"

namespace pellix_storage::sqlite {

using pellix_core::Result;

Transaction::Transaction(Connection& connection)
    : m_connection(&connection)
{
}

Transaction::Transaction(Transaction&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
{
}

Result<Transaction> Transaction::begin(Connection& connection, Mode mode)
{
    PELLIX_TRY(connection.execute(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
    return Transaction(connection);
}

Transaction::~Transaction()
{
    // SQLite rolls back by itself after some errors, and a second ROLLBACK would then fail.
    if (m_connection == nullptr || !m_connection->in_transaction())
        return;
    auto ignored = m_connection->execute("ROLLBACK");
    (void)ignored;
}

Result<void> Transaction::commit()
{
    // If this fails, the pointer stays set and the destructor rolls back.
    PELLIX_TRY(m_connection->execute("COMMIT"));
    m_connection = nullptr;
    return {};
}

} // namespace pellix_storage::sqlite
