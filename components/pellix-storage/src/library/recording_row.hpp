#pragma once

// How a RecordingMeta is written into the recordings table and read back from it. Rows are read
// by position, in the column order of the table: id, title, kind, created_at, duration_ms,
// bundle_path.

#include <cstdint>
#include <string>
#include <string_view>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"

namespace pellix_storage::sqlite {
class Statement;
}

namespace pellix_storage::library {

std::string_view kind_text(pellix_core::domain::recording::RecordingKind kind);
// RFC 3339 in UTC ending in "+00:00", which sorts as text in time order.
std::string created_at_text(const pellix_core::time::UtcTime& time);
// The path's text; byte sequences that are not UTF-8 become U+FFFD.
std::string bundle_path_text(const pellix_core::domain::recording::BundlePath& path);

// The row the statement is at, checked and converted, its texts still SQLite's: valid until the
// statement steps on.
struct RecordingRow {
    pellix_core::id::Uuid id;
    std::string_view title;
    pellix_core::domain::recording::RecordingKind kind;
    pellix_core::time::UtcTime created_at;
    std::uint32_t duration_ms;
    std::string_view bundle_path;

    pellix_core::domain::recording::RecordingMeta to_meta() const;
};

// A failure names the column's position and the value's type.
[[nodiscard]] pellix_core::Result<RecordingRow> read_recording_row(const sqlite::Statement& row);

} // namespace pellix_storage::library
