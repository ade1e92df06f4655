#pragma once

// The full-text half of the library search, run by the caller under the library lock.

#include <string_view>

#include "pellix_core/result.hpp"
#include "pellix_storage/library/search.hpp"

namespace pellix_storage::sqlite {
class Connection;
}

namespace pellix_storage::library {

// The snippet of every transcript that matches the expression, by recording id; a later row for
// the same id replaces an earlier one. FTS5's complaints come back as Storage.
[[nodiscard]] pellix_core::Result<SnippetMap> transcript_snippets(
    sqlite::Connection& connection, std::string_view match_expression);

} // namespace pellix_storage::library
