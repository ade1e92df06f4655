/*
 * Turns recording values into the texts stored in the recordings table and turns a row of that
 * table back into a checked value. A read starts in read_recording_row, which takes the columns in
 * table order; each column's SQLite type is checked before its content is converted, and the first
 * failure ends the read with a storage error. The resulting row still borrows its title and path
 * from the statement, so to_meta has to run before the statement steps on. The texts written here
 * and the forms accepted on reading have to stay in step, because rows already on disk hold them.
 */
#include "library/recording_row.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "library/unicode_text.hpp"
#include "sqlite/statement.hpp"

namespace pellix_storage::library {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;
using pellix_core::time::UtcTime;
using sqlite::Statement;
using ColumnType = sqlite::Statement::ColumnType;

// The values serve both as column positions in the row and as indexes into column_names, so a
// change of order has to be made in both places and in the queries that select these columns.
enum Column { Id, Title, Kind, CreatedAt, DurationMs, BundlePath };

constexpr std::array<std::string_view, 6> column_names{
    "id", "title", "kind", "created_at", "duration_ms", "bundle_path"};

CoreError wrong_type(const Statement& row, Column column)
{
    return CoreError::storage(fmt::format("invalid column type {} at index {} ({})",
        sqlite::column_type_name(row.column_type(column)), static_cast<int>(column), column_names[column]));
}

CoreError conversion_failed(const Statement& row, Column column, std::string_view message)
{
    return CoreError::storage(fmt::format("conversion error from type {} at index {}: {}",
        sqlite::column_type_name(row.column_type(column)), static_cast<int>(column), message));
}

// SQLite does not hold a column to its declared type, and a TEXT PRIMARY KEY may even be NULL, so
// the type is tested before the text is taken. The view belongs to the statement and ends with its
// current row.
Result<std::string_view> text_column(const Statement& row, Column column)
{
    if (row.column_type(column) != ColumnType::Text)
        return std::unexpected(wrong_type(row, column));
    return row.column_text(column);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Upper-case A-F lands here too, which sends such an id to the general parser instead of
    // failing it.
    return -1;
}

// The 36-character lower-case form this library writes, read without the general parser: a
// search lists every record, so this runs once per row per search.
std::optional<pellix_core::id::Uuid> parse_written_form(std::string_view text)
{
    constexpr std::size_t length = 36;
    if (text.size() != length)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t at = 0;
    for (std::uint8_t& byte : bytes) {
        // The offsets of the four dashes. With the length fixed at 36, 32 digits and 4 dashes use
        // up the text exactly, so reading at + 1 below stays in range.
        if (at == 8 || at == 13 || at == 18 || at == 23) {
            if (text[at] != '-')
                return std::nullopt;
            ++at;
        }
        int high = hex_digit(text[at]);
        int low = hex_digit(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the upper half of the byte: "a7" gives 10 << 4 | 7, which is 167.
        byte = static_cast<std::uint8_t>(high << 4 | low);
        at += 2;
    }
    return pellix_core::id::Uuid(bytes);
}

Result<pellix_core::id::Uuid> read_id(const Statement& row)
{
    std::string_view text = PELLIX_TRY(text_column(row, Id));
    if (auto written = parse_written_form(text))
        return *written;
    // Any other form the UUID parser takes is accepted too, and its error text is the message.
    auto parsed = pellix_core::id::Uuid::parse(text);
    if (!parsed)
        return std::unexpected(conversion_failed(row, Id, parsed.error()));
    return *parsed;
}

Result<RecordingKind> read_kind(const Statement& row)
{
    std::string_view text = PELLIX_TRY(text_column(row, Kind));
    if (text == "screen")
        return RecordingKind::Screen;
    if (text == "call")
        return RecordingKind::Call;
    // An unknown kind fails the row instead of falling back to a default; the comparison is exact,
    // so "Screen" is refused.
    return std::unexpected(conversion_failed(row, Kind, fmt::format("unknown kind {}", text)));
}

Result<UtcTime> read_created_at(const Statement& row)
{
    std::string_view text = PELLIX_TRY(text_column(row, CreatedAt));
    auto parsed = UtcTime::parse_rfc3339(text);
    if (!parsed)
        return std::unexpected(conversion_failed(row, CreatedAt, parsed.error()));
    return *parsed;
}

Result<std::uint32_t> read_duration(const Statement& row)
{
    if (row.column_type(DurationMs) != ColumnType::Integer)
        return std::unexpected(wrong_type(row, DurationMs));
    std::int64_t stored = row.column_integer(DurationMs);
    // Clamped before narrowing, since a plain cast would wrap: 5000000000 becomes 4294967295 and
    // not 705032704, and -5 becomes 0.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(stored, 0, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

// These words have to match the ones read_kind compares with, or a written row could not be read
// back.
std::string_view kind_text(RecordingKind kind)
{
    return kind == RecordingKind::Call ? "call" : "screen";
}

// The index on created_at orders by this text, so another form would sort wrongly among the rows
// already stored.
std::string created_at_text(const UtcTime& time)
{
    return time.to_rfc3339(UtcTime::Suffix::Offset);
}

std::string bundle_path_text(const pellix_core::domain::recording::BundlePath& path)
{
    return valid_utf8_or_replaced(path.text());
}

// Copies the two borrowed texts into strings of their own, so the result outlives the statement's
// current row.
RecordingMeta RecordingRow::to_meta() const
{
    return RecordingMeta{
        .id = RecordingId(id),
        .title = std::string(title),
        .kind = kind,
        .created_at = created_at,
        .duration_ms = duration_ms,
        .bundle_path = pellix_core::domain::recording::BundlePath(std::string(bundle_path)),
    };
}

// Stops at the first column that fails: a row with both a NULL title and an unknown kind reports
// the title.
Result<RecordingRow> read_recording_row(const Statement& row)
{
    RecordingRow read;
    read.id = PELLIX_TRY(read_id(row));
    read.title = PELLIX_TRY(text_column(row, Title));
    read.kind = PELLIX_TRY(read_kind(row));
    read.created_at = PELLIX_TRY(read_created_at(row));
    read.duration_ms = PELLIX_TRY(read_duration(row));
    read.bundle_path = PELLIX_TRY(text_column(row, BundlePath));
    return read;
}

} // namespace pellix_storage::library
