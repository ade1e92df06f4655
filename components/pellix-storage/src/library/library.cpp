#include "pellix_storage/library/library.hpp"

#include <chrono>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "library/full_text.hpp"
#include "library/migrations.hpp"
#include "library/recording_row.hpp"
#include "library/trash.hpp"
#include "library/unicode_text.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_core/sync/named_mutex.hpp"
#include "pellix_storage/library/search.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "sqlite/connection.hpp"
#include "sqlite/error.hpp"
#include "sqlite/transaction.hpp"

namespace pellix_storage::library {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingMeta;
using pellix_core::domain::transcript::SearchHit;
using pellix_core::sync::NamedMutex;
using sqlite::Connection;
using sqlite::Statement;
using sqlite::Transaction;

constexpr std::string_view log_target = "pellix_storage::library";
constexpr auto busy_timeout = std::chrono::milliseconds(5000);

constexpr std::string_view insert_sql =
    "INSERT INTO recordings (id, title, kind, created_at, duration_ms, bundle_path)\n"
    "                 VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr std::string_view get_sql = "SELECT id, title, kind, created_at, duration_ms, bundle_path\n"
                                     "                 FROM recordings WHERE id = ?1";
constexpr std::string_view list_sql = "SELECT id, title, kind, created_at, duration_ms, bundle_path\n"
                                      "                 FROM recordings ORDER BY created_at DESC";
constexpr std::string_view rename_sql = "UPDATE recordings SET title = ?1 WHERE id = ?2";
constexpr std::string_view delete_transcript_sql = "DELETE FROM transcripts WHERE recording_id = ?1";
constexpr std::string_view insert_transcript_sql = "INSERT INTO transcripts (recording_id, body) VALUES (?1, ?2)";
constexpr std::string_view delete_recording_sql = "DELETE FROM recordings WHERE id = ?1";

CoreError recording_not_found(const RecordingId& id)
{
    return CoreError::not_found(fmt::format("recording {}", id.to_string()));
}

Result<std::int64_t> read_user_version(Connection& connection)
{
    Statement statement = PELLIX_TRY(connection.prepare("PRAGMA user_version"));
    Statement::Step step = PELLIX_TRY(statement.step());
    if (step != Statement::Step::Row)
        return std::unexpected(sqlite::layer_error("PRAGMA user_version returned no row"));
    return statement.column_integer(0);
}

// One schema step and its version number in one transaction. The version is read again under
// the write lock, so two processes opening an old file together migrate it once.
Result<bool> apply_next_migration(Connection& connection)
{
    Transaction transaction = PELLIX_TRY(Transaction::begin(connection, Transaction::Mode::Immediate));
    std::int64_t version = PELLIX_TRY(read_user_version(connection));
    version = std::max<std::int64_t>(version, 0);
    if (version >= static_cast<std::int64_t>(migrations.size()))
        return false;
    PELLIX_TRY(connection.execute_script(migrations[static_cast<std::size_t>(version)]));
    PELLIX_TRY(connection.execute(fmt::format("PRAGMA user_version = {}", version + 1)));
    PELLIX_TRY(transaction.commit());
    return true;
}

Result<void> migrate(Connection& connection)
{
    std::int64_t version = PELLIX_TRY(read_user_version(connection));
    if (version >= static_cast<std::int64_t>(migrations.size()))
        return {};
    for (;;) {
        bool applied = PELLIX_TRY(apply_next_migration(connection));
        if (!applied)
            return {};
    }
}

Result<std::filesystem::path> database_path(const std::filesystem::path& data_dir)
{
    // SQLite reads a name that begins with "file:" as a URI; an absolute path never does.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(data_dir / library_file_name, error);
    if (error)
        return std::unexpected(CoreError::storage(fmt::format("{}: {}", error.message(), data_dir.native())));
    return absolute;
}

Result<Connection> open_connection(const std::filesystem::path& data_dir)
{
    if (data_dir.native().find('\0') != std::string::npos)
        return std::unexpected(sqlite::layer_error("path contains a NUL character"));
    std::filesystem::path path = PELLIX_TRY(database_path(data_dir));
    Connection connection = PELLIX_TRY(Connection::open(path));
    PELLIX_TRY(connection.set_busy_timeout(busy_timeout));
    PELLIX_TRY(connection.execute("PRAGMA journal_mode = WAL"));
    // A search reads every record; SQLite's default 2 MiB page cache would read most of them from
    // the operating system again each time once the library holds some thousands.
    PELLIX_TRY(connection.execute("PRAGMA cache_size = -32768"));
    PELLIX_TRY(migrate(connection));
    return connection;
}

Result<void> bind_id(Statement& statement, int index, const RecordingId& id)
{
    return statement.bind_text(index, id.to_string());
}

// Only a real bundle folder may go to the Trash: a row pointing anywhere else (a home folder
// copied into a marker, say) must not take that folder with it.
bool is_bundle_folder(const std::filesystem::path& path, const std::filesystem::file_status& status)
{
    return std::filesystem::is_directory(status) && pellix_storage::project::is_bundle_path(path);
}

Result<void> move_bundle_to_trash(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    // A folder removed by hand (or one we cannot even look at) leaves nothing to move; the
    // rows still go.
    if (error || !std::filesystem::exists(status))
        return {};
    if (!is_bundle_folder(path, status))
        return std::unexpected(CoreError::invalid_input("invalid path"));
    return move_to_trash(path);
}

void log_unreadable_row(const Statement& row, const CoreError& error)
{
    pellix_core::log::warn(log_target, "library row does not convert",
        {{"id", std::string(row.column_text(0))}, {"err", error.message()}});
}

// Changes whenever another connection commits to the file; this connection's own commits leave
// it as it is.
Result<std::int64_t> read_data_version(Connection& connection)
{
    Statement statement = PELLIX_TRY(connection.prepare("PRAGMA data_version"));
    Statement::Step step = PELLIX_TRY(statement.step());
    if (step != Statement::Step::Row)
        return std::unexpected(sqlite::layer_error("PRAGMA data_version returned no row"));
    return statement.column_integer(0);
}

// Every record in list order, newest first. The first row that does not convert fails the whole
// read, and is logged with its id so that it can be repaired.
Result<std::vector<RecordingMeta>> read_records(Connection& connection)
{
    Statement statement = PELLIX_TRY(connection.prepare(list_sql));
    std::vector<RecordingMeta> records;
    for (;;) {
        Statement::Step step = PELLIX_TRY(statement.step());
        if (step == Statement::Step::Done)
            return records;
        auto row = read_recording_row(statement);
        if (!row) {
            log_unreadable_row(statement, row.error());
            return std::unexpected(std::move(row).error());
        }
        records.push_back(row->to_meta());
    }
}

} // namespace

struct Library::Shared {
    explicit Shared(Connection opened)
        : connection(std::move(opened))
    {
    }

    NamedMutex lock{"library lock"};
    // Everything below is guarded by the lock.
    Connection connection;
    // Every record in list order as last read, and the data version of the file then. A search
    // looks at every record, and reading and converting thousands of rows each time would cost
    // more than the full-text query itself. Dropped whenever this connection writes records;
    // other connections' commits change the data version.
    std::optional<std::vector<RecordingMeta>> records;
    std::int64_t records_version = 0;
};

class Library::LockedConnection {
public:
    explicit LockedConnection(Shared& shared)
        : m_guard(shared.lock.lock())
        , m_shared(shared)
    {
    }

    Connection& operator*() const { return m_shared.connection; }
    Connection* operator->() const { return &m_shared.connection; }

    // Every record, newest first, read again only when the file changed since the last time.
    Result<const std::vector<RecordingMeta>*> records() const
    {
        std::int64_t version = PELLIX_TRY(read_data_version(m_shared.connection));
        if (m_shared.records && m_shared.records_version == version)
            return &*m_shared.records;
        m_shared.records.reset();
        std::vector<RecordingMeta> read = PELLIX_TRY(read_records(m_shared.connection));
        m_shared.records = std::move(read);
        m_shared.records_version = version;
        return &*m_shared.records;
    }

    // Before this connection changes records, whether or not the change then succeeds.
    void forget_records() const { m_shared.records.reset(); }

private:
    NamedMutex::Guard m_guard;
    Shared& m_shared;
};

Library::Library(std::unique_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
}

Library::Library(Library&&) noexcept = default;
Library& Library::operator=(Library&&) noexcept = default;
Library::~Library() = default;

Result<Library> Library::open(const std::filesystem::path& data_dir)
{
    Connection connection = PELLIX_TRY(open_connection(data_dir));
    return Library(std::make_unique<Shared>(std::move(connection)));
}

Library::LockedConnection Library::conn() const
{
    return LockedConnection(*m_shared);
}

Result<void> Library::insert(const RecordingMeta& meta)
{
    LockedConnection connection = conn();
    connection.forget_records();
    Statement statement = PELLIX_TRY(connection->prepare(insert_sql));
    PELLIX_TRY(bind_id(statement, 1, meta.id));
    PELLIX_TRY(statement.bind_text(2, meta.title));
    PELLIX_TRY(statement.bind_text(3, kind_text(meta.kind)));
    PELLIX_TRY(statement.bind_text(4, created_at_text(meta.created_at)));
    PELLIX_TRY(statement.bind_integer(5, meta.duration_ms));
    PELLIX_TRY(statement.bind_text(6, bundle_path_text(meta.bundle_path)));
    return statement.run();
}

Result<RecordingMeta> Library::get(const RecordingId& id) const
{
    LockedConnection connection = conn();
    Statement statement = PELLIX_TRY(connection->prepare(get_sql));
    PELLIX_TRY(bind_id(statement, 1, id));
    Statement::Step step = PELLIX_TRY(statement.step());
    if (step == Statement::Step::Done)
        return std::unexpected(recording_not_found(id));
    RecordingRow row = PELLIX_TRY(read_recording_row(statement));
    return row.to_meta();
}

Result<std::vector<RecordingMeta>> Library::list() const
{
    LockedConnection connection = conn();
    const std::vector<RecordingMeta>* records = PELLIX_TRY(connection.records());
    return *records;
}

Result<void> Library::set_transcript(const RecordingId& id, std::string_view body)
{
    LockedConnection connection = conn();
    Transaction transaction = PELLIX_TRY(Transaction::begin(*connection, Transaction::Mode::Deferred));
    Statement removal = PELLIX_TRY(connection->prepare(delete_transcript_sql));
    PELLIX_TRY(bind_id(removal, 1, id));
    PELLIX_TRY(removal.run());
    Statement addition = PELLIX_TRY(connection->prepare(insert_transcript_sql));
    PELLIX_TRY(bind_id(addition, 1, id));
    PELLIX_TRY(addition.bind_text(2, body));
    PELLIX_TRY(addition.run());
    return transaction.commit();
}

Result<void> Library::clear_transcript(const RecordingId& id)
{
    LockedConnection connection = conn();
    Statement statement = PELLIX_TRY(connection->prepare(delete_transcript_sql));
    PELLIX_TRY(bind_id(statement, 1, id));
    return statement.run();
}

Result<void> Library::rename(const RecordingId& id, std::string_view title)
{
    std::string_view trimmed = trim_white_space(title);
    if (trimmed.empty())
        return std::unexpected(CoreError::invalid_input("title cannot be empty"));
    LockedConnection connection = conn();
    connection.forget_records();
    Statement statement = PELLIX_TRY(connection->prepare(rename_sql));
    PELLIX_TRY(statement.bind_text(1, trimmed));
    PELLIX_TRY(bind_id(statement, 2, id));
    PELLIX_TRY(statement.run());
    if (connection->changes() == 0)
        return std::unexpected(recording_not_found(id));
    return {};
}

Result<void> Library::delete_recording(const RecordingId& id)
{
    RecordingMeta record = PELLIX_TRY(get(id));
    // The Trash move runs without the lock: it is file-system work that other callers need not
    // wait for.
    PELLIX_TRY(move_bundle_to_trash(record.bundle_path.to_path()));

    LockedConnection connection = conn();
    connection.forget_records();
    Transaction transaction = PELLIX_TRY(Transaction::begin(*connection, Transaction::Mode::Deferred));
    Statement recording = PELLIX_TRY(connection->prepare(delete_recording_sql));
    PELLIX_TRY(bind_id(recording, 1, id));
    PELLIX_TRY(recording.run());
    Statement transcript = PELLIX_TRY(connection->prepare(delete_transcript_sql));
    PELLIX_TRY(bind_id(transcript, 1, id));
    PELLIX_TRY(transcript.run());
    return transaction.commit();
}

Result<std::vector<SearchHit>> Library::search(std::string_view query) const
{
    std::vector<std::string> terms = search_terms(query);
    SnippetMap snippets;
    if (!terms.empty()) {
        LockedConnection connection = conn();
        snippets = PELLIX_TRY(transcript_snippets(*connection, match_expression(terms)));
    }
    // The lock is taken again for the records, as list() does: a recording added or removed in
    // between may show up without its snippet, or its transcript hit may be dropped with it;
    // neither is an error.
    LockedConnection connection = conn();
    const std::vector<RecordingMeta>* records = PELLIX_TRY(connection.records());
    SearchHits hits(*records, std::move(snippets), terms);
    std::vector<SearchHit> found;
    while (auto hit = hits.next_search_hit())
        found.push_back(std::move(*hit));
    return found;
}

} // namespace pellix_storage::library
