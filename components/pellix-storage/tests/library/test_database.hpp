#pragma once

// Fixtures for the library tests: a temporary folder, a second, independent connection to a
// database file (plain SQLite, so the tests see the file as any other program would), sample
// records, and a child process for work that must not share this process's state.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/domain/recording.hpp"

struct sqlite3;

namespace pellix_storage::testing {

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class RawDatabase {
public:
    // Created when missing.
    explicit RawDatabase(const std::filesystem::path& file);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Fails the current test with SQLite's message when the statement fails.
    void execute(std::string_view sql);
    // The first column of every row, as text (NULL as "NULL").
    std::vector<std::string> texts(std::string_view sql);
    std::int64_t integer(std::string_view sql);

private:
    sqlite3* m_connection = nullptr;
};

// A record with a fresh id, its bundle path under `folder`, created at the given second of
// 2025-03-01 (so later seconds sort first).
pellix_core::domain::recording::RecordingMeta sample_record(
    std::string title, const std::filesystem::path& folder, int second = 0);

// Runs `body` in a forked child and gives back the text it returned. The child leaves with
// _exit, so nothing of the parent (open files, GIO's cached folders) is touched twice.
std::string run_in_child(const std::function<std::string()>& body);

// Sets an environment variable for as long as the guard lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace pellix_storage::testing
