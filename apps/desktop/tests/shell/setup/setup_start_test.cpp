// The real `pellix` started on X servers of the tests' own with fresh folders: what its setup
// leaves in the data folder and the log, one instance per data folder, and the recovery of a
// recording whose recorder was killed.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

#include "pellix_encoder/media/probe.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/shell_process.hpp"
#include "pellix_testing/test_services.hpp"
#include "record_child.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pellix_testing::PrivateDisplay;
using pellix_testing::ScratchFolder;
using pellix_testing::ShellProcess;
using pellix_testing::ShellStart;

// Matches the data folder that a ShellProcess started on `root` uses, so tests can fill it before
// a start and read it afterwards.
fs::path data_dir_of(const fs::path& root) { return root / "data" / "app.pellix.desktop"; }

// One row of one column of the library file, read with SQLite itself.
std::string query(const fs::path& database, const char* sql)
{
    // SQLite can hand out a connection even when opening fails, and that has to be closed too;
    // closing a null pointer does nothing. Read-only mode keeps a check from creating a missing
    // library.
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return "cannot open";
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    // Failures come back as text in place of a value. The callers compare with the expected value,
    // so the failed comparison prints the reason.
    if (sqlite3_prepare_v2(db.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(db.get());
    // Declared after the connection and so destroyed before it. This order matters, because
    // sqlite3_close refuses a connection that still has open statements.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(statement, &sqlite3_finalize);
    if (sqlite3_step(statement) != SQLITE_ROW)
        return "no row";
    // The column is read as text whatever its type, so numbers are compared as "2" or "0". The
    // pointer is valid only until the statement is finalised; the returned string is built before
    // that happens.
    const unsigned char* text = sqlite3_column_text(statement, 0);
    return text == nullptr ? "null" : reinterpret_cast<const char*>(text);
}

void execute(const fs::path& database, const char* sql)
{
    sqlite3* raw = nullptr;
    // Unlike query, this creates the file if it is missing, which is how a test makes an old
    // library from nothing.
    ASSERT_EQ(sqlite3_open(database.c_str(), &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    // sqlite3_exec runs all the statements in the text, so a whole schema can be passed in one
    // call.
    ASSERT_EQ(sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db.get());
}

// Counts matches that do not overlap: "aa" is found once in "aaa", since the search goes on behind
// the match. `part` must not be empty, or the search would never move on.
std::size_t count(const std::string& text, std::string_view part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

class SetupStartTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the body of the test from running, so the tests can use the
    // display without checking it again.
    void SetUp() override
    {
        auto display = PrivateDisplay::start();
        ASSERT_TRUE(display.has_value()) << display.error();
        m_display = std::make_unique<PrivateDisplay>(std::move(*display));
    }

    // Started and through its setup (the main window is shown after it).
    std::unique_ptr<ShellProcess> start_running(const fs::path& root, ShellStart start = {})
    {
        // Replaces whatever display the caller put into `start`.
        start.display = m_display->name();
        auto process = ShellProcess::start(root, start);
        EXPECT_TRUE(process.has_value()) << process.error();
        if (!process)
            return nullptr;
        // Not fatal: if the line does not come within 40 s the test is marked as failed, but the
        // process is still returned. Null means only that it could not be started, which is why
        // the callers check for it.
        EXPECT_TRUE(process->wait_for_log("shell started", 40s)) << process->log() << process->standard_error();
        return std::make_unique<ShellProcess>(std::move(*process));
    }

    const std::string& display() const { return m_display->name(); }

private:
    std::unique_ptr<PrivateDisplay> m_display;
};

TEST_F(SetupStartTest, AFirstStartMakesThePrivateDataFolderAndAnUpToDateLibraryAndNothingElse)
{
    ScratchFolder root;
    auto process = start_running(root.path());
    ASSERT_NE(process, nullptr);
    // Read while the application is still running, so the checks below cover the start and not
    // what is logged on the way out.
    const std::string log = process->log();
    // Also ends the process before its library is opened here. Status 0 means it shut down in
    // order when asked to.
    EXPECT_EQ(process->terminate(), std::optional(0));

    struct stat folder {};
    ASSERT_EQ(::stat(data_dir_of(root.path()).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    const fs::path database = data_dir_of(root.path()) / "library.sqlite";
    // The version stands in the file itself. A new library ends at 2, the same as an older one
    // that was brought up to date in the next test.
    EXPECT_EQ(query(database, "PRAGMA user_version"), "2");
    EXPECT_EQ(query(database, "PRAGMA journal_mode"), "wal");
    // A first start works with defaults and does not write them out, and a missing file must not
    // cause the warning about invalid settings checked below.
    EXPECT_FALSE(fs::exists(data_dir_of(root.path()) / "settings.json"));
    EXPECT_TRUE(fs::is_directory(data_dir_of(root.path()) / "backgrounds"));
    EXPECT_FALSE(fs::exists(root / "home" / "Videos" / "Pellix")) << "the recordings folder is made when needed";
    EXPECT_NE(log.find(" INFO pellix_desktop_lib: Pellix starting bridge="), std::string::npos) << log;
    EXPECT_EQ(log.find("settings file is invalid"), std::string::npos) << log;
    EXPECT_EQ(log.find("recovered interrupted"), std::string::npos) << log;
}

TEST_F(SetupStartTest, WhatTheDataFolderHoldsIsTakenAsFoundOrBroughtUpToDate)
{
    // A library of the first schema only: the second script runs, the first does not again.
    {
        ScratchFolder root;
        const fs::path data = data_dir_of(root.path());
        fs::create_directories(data);
        // Builds the library as it stands at version 1, with a recording in it. The version is set
        // last and tells the application which script it still has to run.
        execute(data / "library.sqlite",
            "CREATE TABLE recordings (id TEXT PRIMARY KEY, title TEXT NOT NULL, kind TEXT NOT NULL, created_at TEXT "
            "NOT NULL, duration_ms INTEGER NOT NULL DEFAULT 0, bundle_path TEXT NOT NULL UNIQUE);"
            "CREATE INDEX recordings_created_at ON recordings(created_at DESC);"
            "INSERT INTO recordings VALUES ('3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c', 'Kept', 'screen', "
            "'2025-03-04T12:00:00Z', 1000, '/videos/kept.pellix');"
            "PRAGMA user_version = 1;");
        auto process = start_running(root.path());
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(process->terminate(), std::optional(0));
        EXPECT_EQ(query(data / "library.sqlite", "PRAGMA user_version"), "2");
        // The transcripts table comes with the second script. "0" means that it exists and is
        // empty; without it, query would return SQLite's error text.
        EXPECT_EQ(query(data / "library.sqlite", "SELECT count(*) FROM transcripts"), "0");
        // The row survives, so the existing table was kept and not created afresh.
        EXPECT_EQ(query(data / "library.sqlite", "SELECT title FROM recordings"), "Kept");
    }
    // Settings that do not parse: one warning, the defaults, and the file as it was.
    {
        ScratchFolder root;
        const fs::path data = data_dir_of(root.path());
        fs::create_directories(data);
        // An object that is opened and never closed, so the file exists but does not parse.
        pellix_testing::write_content(data / "settings.json", "{");
        auto process = start_running(root.path());
        ASSERT_NE(process, nullptr);
        const std::string log = process->log();
        EXPECT_EQ(process->terminate(), std::optional(0));
        // Exactly one: a second reading of the file that warned again would fail here.
        EXPECT_EQ(count(log, " WARN pellix_storage::settings: settings file is invalid; using defaults err="), 1u)
            << log;
        // The broken file is not overwritten with the defaults, so its owner can still repair it.
        EXPECT_EQ(pellix_testing::file_content(data / "settings.json"), "{");
    }
}

TEST_F(SetupStartTest, ADataFolderThatCannotBeMadeEndsTheStartWith101)
{
    ScratchFolder root;
    fs::create_directories(root / "data");
    // Only the last part of the path is taken by a file; the folder above it exists and is usable.
    pellix_testing::write_content(root / "data" / "app.pellix.desktop", "a file in the folder's place");
    // Started directly, because start_running would wait for "shell started", a line that this run
    // never reaches.
    auto process = ShellProcess::start(root.path(), {display(), {}, {}});
    ASSERT_TRUE(process.has_value()) << process.error();
    EXPECT_EQ(process->wait_for_exit(40s), std::optional(101)) << process->standard_error();
    const std::string log = process->log();
    EXPECT_NE(log.find(" PANIC on thread 'main': panicked at "), std::string::npos) << log;
    // Only the beginning of the error is compared, since what follows the bracket depends on the
    // system's message.
    EXPECT_NE(log.find(":\nerror while running Pellix: Io("), std::string::npos) << log;
}

TEST_F(SetupStartTest, ASecondStartOnTheDataFolderShowsTheFirstsWindowAndEnds)
{
    ScratchFolder first_root;
    auto first = start_running(first_root.path());
    ASSERT_NE(first, nullptr);
    // The ID of this window is kept, to recognise it when it comes back.
    auto main = pellix_testing::wait_for_role(display(), "main", 40s);
    ASSERT_TRUE(main.has_value()) << main.error();
    bool hidden = false;
    // Closing the main window hides it and leaves the application running. A request that has not
    // hidden it within 3 s is sent again, ten times at most.
    for (int press = 0; press < 10 && !hidden; ++press) {
        ASSERT_TRUE(pellix_testing::send_delete_window(display(), main->id));
        hidden = pellix_testing::wait_for_no_viewable_role(display(), "main", 3s).has_value();
    }
    ASSERT_TRUE(hidden);

    ScratchFolder second_root;
    // The second process gets its own root, and with it its own log, but the data folder of the
    // first. Only the shared data folder makes it a second instance.
    auto second = ShellProcess::start(
        second_root.path(), {display(), {{"XDG_DATA_HOME", (first_root / "data").string()}}, {}});
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->wait_for_exit(40s), std::optional(0)) << second->standard_error() << second->log();
    auto shown = pellix_testing::wait_for_role(display(), "main", 10s);
    ASSERT_TRUE(shown.has_value()) << shown.error();
    // The same ID means that the hidden window was shown again; a new window, from either process,
    // would have another one.
    EXPECT_EQ(shown->id, main->id) << "the first's own window";
    EXPECT_EQ(second->log().find("Pellix starting"), std::string::npos) << "nothing else started";

    // Another data folder is another instance.
    ScratchFolder third_root;
    // Runs on the same display as the first but on its own data folder, so it is the folder and
    // not the display that decides what counts as an instance.
    auto third = start_running(third_root.path());
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->running());
    EXPECT_TRUE(first->running());
}

// A recorder killed 4 s into a recording of the shared display with the synthetic camera and the
// system audio, into the application's own data folder; the next start makes it a recording.
TEST_F(SetupStartTest, ARecordingKilledMidwayIsInTheLibraryAfterTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_audio_server());
    ScratchFolder root;
    const fs::path data = data_dir_of(root.path());
    const fs::path recordings = root / "Recordings";
    fs::create_directories(data);
    // The recorder is given only the data folder and finds the place for its bundle through these
    // settings, as the application does later.
    pellix_testing::write_content(data / "settings.json", nlohmann::json{{"recordingsDir", recordings.string()}}.dump());
    {
        // Set for the recorder, which inherits it, and undone at the end of the block, before the
        // application starts.
        pellix_testing::ScopedEnvironment test_devices("PELLIX_TEST_DEVICES", "1");
        pellix_record::testing::Child tool({PELLIX_RECORD_PATH, "record", "--display", "main", "--seconds", "30",
                                               "--system-audio", "--camera", "pellix-test-camera", "--title", "Killed",
                                               "--into", data.string()},
            root / "record-errors");
        ASSERT_TRUE(tool.started());
        // Under way once its movie holds a first fragment with video; a loaded machine may take a
        // while to start the capture.
        bool recording = false;
        // Ends early when the recorder stops by itself, so a recorder that failed is reported at
        // once with its errors and not after a minute.
        for (auto waited = 0ms; waited < 60s && !recording && tool.running(); waited += 100ms) {
            // The recordings folder may not exist yet. With an error code the iterator then equals
            // the end and the loop has no rounds, where the plain form would throw.
            std::error_code ignored;
            for (const auto& bundle : fs::directory_iterator(recordings, ignored)) {
                const auto movie = pellix_encoder::media::probe_media(bundle.path() / "recording.mov");
                recording = recording || (movie && movie->has_video);
            }
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(recording) << pellix_testing::file_content(root / "record-errors");
        std::this_thread::sleep_for(4s);
        // Makes sure that the kill interrupts a recording: a recorder that had already finished
        // would leave nothing to recover.
        ASSERT_TRUE(tool.running()) << pellix_testing::file_content(root / "record-errors");
        // The recorder is gone for good after this call, so it cannot write to the bundle while
        // the application recovers it.
        tool.kill_and_reap();
    }
    fs::path bundle;
    // There is only one bundle, so the last entry seen is the one that was interrupted.
    for (const auto& entry : fs::directory_iterator(recordings))
        bundle = entry.path();
    // The marker is still there, which shows that the recorder had no chance to finish the bundle.
    ASSERT_TRUE(fs::exists(bundle / "recording.inprogress.json"));

    auto process = start_running(root.path());
    ASSERT_NE(process, nullptr);
    const std::string log = process->log();
    EXPECT_EQ(process->terminate(), std::optional(0));

    const auto probed = pellix_encoder::media::probe_media(bundle / "recording.mov");
    ASSERT_TRUE(probed.has_value()) << bundle << "\n" << log;
    // The recorder ran for at least 4 s after its first video, but what it had not yet written was
    // lost with the kill. Half of that time is enough to show that the movie is usable.
    EXPECT_GE(probed->duration_ms, 2000u);
    const fs::path database = data / "library.sqlite";
    EXPECT_EQ(query(database, "SELECT title FROM recordings"), "Killed");
    // The library must hold the length measured in the recovered movie, not the 30 s that were
    // asked for.
    EXPECT_EQ(query(database, "SELECT duration_ms FROM recordings"), std::to_string(probed->duration_ms));
    EXPECT_EQ(query(database, "SELECT bundle_path FROM recordings"), bundle.string());
    // The last argument turns exceptions off while parsing, so malformed text gives a discarded
    // value instead.
    const auto project = nlohmann::json::parse(pellix_testing::file_content(bundle / "project.json"), nullptr, false);
    EXPECT_EQ(project["recovered"], true);
    EXPECT_EQ(project["tracks"]["screen"], true);
    EXPECT_EQ(project["tracks"]["systemAudio"], true);
    EXPECT_EQ(project["tracks"]["webcam"], true);
    EXPECT_TRUE(fs::exists(bundle / "thumbnail.jpg"));
    // With the marker removed, the bundle no longer counts as interrupted.
    EXPECT_FALSE(fs::exists(bundle / "recording.inprogress.json"));
    // The line names the same length as the library and the movie, so all three agree.
    EXPECT_NE(log.find("INFO pellix_capture::recovery: recovered interrupted recording title=Killed ms=" +
                  std::to_string(probed->duration_ms)),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("INFO pellix_desktop_lib: recovered interrupted recordings count=1"), std::string::npos);
}

} // namespace
