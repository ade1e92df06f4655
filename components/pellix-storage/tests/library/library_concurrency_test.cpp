/*
 * Puts the library under two kinds of stress: many threads sharing one Library object, and a
 * separate process killed while it inserts. The threads write and search until a flag stops them,
 * collect error texts under a mutex, and the number of stored records is then compared with the
 * number of rounds they counted. The killed child reports each finished insert through a pipe,
 * which gives the parent a lower bound for what the reopened file must hold.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellix_storage/library/library.hpp"
#include "test_database.hpp"

namespace pellix_storage::library {
namespace {

using pellix_core::domain::recording::RecordingMeta;
using testing::RawDatabase;
using testing::sample_record;
using testing::TemporaryFolder;

TEST(LibraryConcurrency, EightThreadsWritingAndSearchingForTwoSecondsNeverFail)
{
    TemporaryFolder folder;
    auto opened = Library::open(folder.path());
    ASSERT_TRUE(opened) << opened.error().display();
    Library& library = *opened;

    std::atomic<bool> stop = false;
    std::atomic<int> operations = 0;
    std::mutex failures_mutex;
    std::vector<std::string> failures;
    auto worker = [&](int thread) {
        int round = 0;
        while (!stop) {
            RecordingMeta record =
                sample_record(fmt::format("thread {} round {}", thread, round), folder.path(), round);
            std::vector<pellix_core::Result<void>> writes;
            writes.push_back(library.insert(record));
            writes.push_back(
                library.set_transcript(record.id, fmt::format("spoken words of thread{} round{}", thread, round)));
            // The search word is written without a blank, as in "thread3", while titles read
            // "thread 3 round 0". A hit can therefore come only from a transcript, and an empty
            // result means the thread cannot see its own write.
            auto searched = library.search(fmt::format("thread{}", thread));
            std::lock_guard lock(failures_mutex);
            for (const auto& write : writes) {
                if (!write)
                    failures.push_back(write.error().display());
            }
            if (!searched)
                failures.push_back(searched.error().display());
            else if (searched->empty())
                failures.push_back("a thread's own transcript was not found");
            ++round;
            // Three calls a round: insert, set_transcript and search. Dividing the total by 3
            // gives the number of inserted records, which is checked against the list at the end.
            operations += 3;
        }
    };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back(worker, thread);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    // After the joins no worker runs, so failures can be read without its mutex and operations no
    // longer changes.
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(failures, std::vector<std::string>{});
    // 24 is eight threads times three calls, so more than that means at least one thread went past
    // its first round.
    EXPECT_GT(operations.load(), 24);
    auto listed = library.list();
    ASSERT_TRUE(listed);
    EXPECT_EQ(static_cast<int>(listed->size()), operations.load() / 3);
}

// The child inserts records in order and reports each insert on a pipe; the parent kills it once
// a good part is done. Whatever the moment, the file must open, be intact, and hold exactly the
// first inserts (each insert is its own transaction).
TEST(LibraryConcurrency, AProcessKilledMidInsertsLeavesAnIntactPrefix)
{
    constexpr int total = 1000;
    constexpr int kill_after = 150;
    TemporaryFolder folder;
    {
        // Creates the schema in a temporary Library that closes at the end of the statement, so no
        // open SQLite connection is carried across the fork.
        ASSERT_TRUE(Library::open(folder.path()));
    }

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        auto library = Library::open(folder.path());
        // The child leaves through _exit, which runs no destructors or exit handlers, so it
        // neither returns into the test runner nor destroys its copy of folder.
        if (!library)
            _exit(1);
        for (int index = 0; index < total; ++index) {
            if (!library->insert(sample_record(fmt::format("insert {:04}", index), folder.path(), index)))
                _exit(1);
            // Sent after the insert has returned, so the count of bytes read cannot exceed the
            // inserts that finished.
            char done = 1;
            if (write(pipe_ends[1], &done, 1) != 1)
                _exit(1);
        }
        _exit(0);
    }
    // With its own write end still open, the parent's read would block instead of seeing end of
    // file if the child stopped early.
    close(pipe_ends[1]);
    int reported = 0;
    char done;
    while (reported < kill_after && read(pipe_ends[0], &done, 1) == 1)
        ++reported;
    kill(child, SIGKILL);
    close(pipe_ends[0]);
    int status = 0;
    // Waits until the child is really gone, and its file locks with it, before the database is
    // opened again.
    waitpid(child, &status, 0);
    ASSERT_EQ(reported, kill_after) << "the child stopped before it was killed";

    auto library = Library::open(folder.path());
    ASSERT_TRUE(library) << library.error().display();
    {
        RawDatabase database(folder.path() / "library.sqlite");
        EXPECT_EQ(database.texts("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    }
    auto listed = library->list();
    ASSERT_TRUE(listed) << listed.error().display();
    std::size_t count = listed->size();
    RecordProperty("inserts_before_the_kill", static_cast<int>(count));
    EXPECT_GE(count, static_cast<std::size_t>(kill_after));
    EXPECT_LE(count, static_cast<std::size_t>(total));
    std::set<std::string> titles;
    for (const RecordingMeta& record : *listed)
        titles.insert(record.title);
    // With count rows listed, finding every title from 0000 to count - 1 leaves no room for a gap
    // or a later insert: the rows are exactly the first ones.
    for (std::size_t index = 0; index < count; ++index)
        EXPECT_TRUE(titles.contains(fmt::format("insert {:04}", index))) << "missing insert " << index;
}

} // namespace
} // namespace pellix_storage::library
