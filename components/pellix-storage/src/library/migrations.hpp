#pragma once

// The schema of "library.sqlite", as scripts applied in order; PRAGMA user_version holds how many
// of them a file has had. SQLite keeps the text of each CREATE statement in sqlite_master as it
// was given, so these texts are part of the file format: never edit one, only append a new
// script.

#include <array>
#include <string_view>

namespace pellix_storage::library {

inline constexpr std::array<std::string_view, 2> migrations{
    "CREATE TABLE recordings (\n"
    "        id          TEXT PRIMARY KEY,\n"
    "        title       TEXT NOT NULL,\n"
    "        kind        TEXT NOT NULL,\n"
    "        created_at  TEXT NOT NULL,\n"
    "        duration_ms INTEGER NOT NULL DEFAULT 0,\n"
    "        bundle_path TEXT NOT NULL UNIQUE\n"
    "    );\n"
    "    CREATE INDEX recordings_created_at ON recordings(created_at DESC);",

    "CREATE VIRTUAL TABLE transcripts USING fts5(\n"
    "        recording_id UNINDEXED,\n"
    "        body,\n"
    "        tokenize = 'unicode61 remove_diacritics 2'\n"
    "    );",
};

} // namespace pellix_storage::library
