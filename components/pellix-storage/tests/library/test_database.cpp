/*
 * Gives the storage tests what they need around the code they check: scratch folders, a direct
 * SQLite connection, sample records, child processes and temporary environment values. The classes
 * are guards that acquire in the constructor and undo it in the destructor, so the order of
 * declaration in a test decides the order of cleanup. Failed SQL is reported to GoogleTest as a
 * non-fatal failure, and the calling test carries on.
 */
#include "test_database.hpp"

#include <cstdlib>
#include <ctime>
#include <system_error>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellix_storage::testing {

using pellix_core::domain::recording::BundlePath;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp replaces the trailing X characters in place, so the pattern must be a writable
    // string; afterwards it holds the name of the folder created.
    std::string pattern = (std::filesystem::temp_directory_path() / "pellix-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The error_code overload reports a failed removal through its argument, so no
    // filesystem_error leaves the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

RawDatabase::RawDatabase(const std::filesystem::path& file)
{
    if (sqlite3_open_v2(file.c_str(), &m_connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(m_connection);
    // A statement that meets a lock held by another connection retries for up to 5000 ms before it
    // fails as busy.
    sqlite3_busy_timeout(m_connection, 5000);
}

RawDatabase::~RawDatabase()
{
    sqlite3_close_v2(m_connection);
}

void RawDatabase::execute(std::string_view sql)
{
    // sqlite3_exec needs a terminating zero, which a string_view doesn't promise, hence the copy.
    std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(m_connection, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        ADD_FAILURE() << text << ": " << (message ? message : "?");
    sqlite3_free(message);
}

std::vector<std::string> RawDatabase::texts(std::string_view sql)
{
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_connection);
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        // The byte count keeps text with embedded zeros whole; the 4 is the length of the word
        // NULL.
        rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL",
            text ? static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)) : 4);
    }
    sqlite3_finalize(statement);
    return rows;
}

std::int64_t RawDatabase::integer(std::string_view sql)
{
    std::vector<std::string> rows = texts(sql);
    if (rows.size() != 1) {
        ADD_FAILURE() << sql << ": expected one row, got " << rows.size();
        return -1;
    }
    // stoll throws when the single value isn't a number, for instance the text NULL.
    return std::stoll(rows[0]);
}

RecordingMeta sample_record(std::string title, const std::filesystem::path& folder, int second)
{
    RecordingMeta meta;
    meta.id = *RecordingId::generate();
    meta.title = std::move(title);
    meta.kind = RecordingKind::Screen;
    // 2025-03-01T09:30:00Z
    meta.created_at = pellix_core::time::UtcTime::from_unix(1'740'821'400 + second, 0);
    meta.duration_ms = 1500;
    meta.bundle_path = BundlePath(folder / (meta.id.to_string() + ".pellix"));
    return meta;
}

std::string run_in_child(const std::function<std::string()>& body)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        std::string result = body();
        std::size_t written = 0;
        while (written < result.size()) {
            ssize_t count = write(pipe_ends[1], result.data() + written, result.size() - written);
            if (count <= 0)
                break;
            written += static_cast<std::size_t>(count);
        }
        _exit(0);
    }
    // The parent's copy of the write end must go first: read reports the end only when no writer
    // is left, so the loop below would otherwise never finish.
    close(pipe_ends[1]);
    std::string result;
    char buffer[4096];
    ssize_t count;
    // Reading comes before waitpid because a child whose text overfills the pipe blocks in write
    // until someone drains it.
    while ((count = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(count));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not finish normally";
    return result;
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value)
    : m_name(name)
{
    // The old value is copied before setenv, which may invalidate the pointer. An unset variable
    // leaves the optional empty, which the destructor tells apart from one set to an empty string.
    if (const char* previous = std::getenv(name))
        m_previous = previous;
    setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_previous)
        setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

} // namespace pellix_storage::testing
