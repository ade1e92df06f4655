#pragma once

// Every SQLite failure leaves this layer as the core error's Storage kind, carrying the database's
// own text, read right after the failing call (the text belongs to the connection and changes with
// its next call, so the caller must still hold whatever serialises use of the connection).

#include <string_view>

#include "pellix_core/error.hpp"

struct sqlite3;

namespace pellix_storage::sqlite {

// SQLite's message for the connection's last failure; the extended code and its description when
// there is no connection to ask.
pellix_core::CoreError storage_error(sqlite3* connection, int code);

// A failed prepare: the message, and when SQLite knows where in the text it stopped, the
// statement and the byte offset.
pellix_core::CoreError prepare_error(sqlite3* connection, int code, std::string_view sql);

// A condition this layer detects itself ("statement returned no row", …).
pellix_core::CoreError layer_error(std::string_view description);

} // namespace pellix_storage::sqlite
