/*
 * Runs many threads against one SettingsStore and checks that the value in memory and the file end
 * up the same. Both tests load a store in their own scratch folder and share it by reference with
 * the threads that run_together starts. Those threads wait on one flag, so that their calls
 * overlap. The final checks come after the threads are joined, since a writer still running could
 * change the store between two reads.
 */
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../file/scratch_folder.hpp"
#include "pellix_core/config.hpp"
#include "pellix_storage/settings/settings_store.hpp"

namespace pellix_storage::settings {
namespace {

using file::testing::file_content;
using file::testing::ScratchFolder;
using pellix_core::config::AppSettings;

constexpr int thread_count = 16;
constexpr int calls_per_thread = 50;

// Runs `call(thread, round)` on every thread at once and counts the calls that failed.
template <class Call>
int run_together(Call call)
{
    std::atomic<int> failures = 0;
    std::atomic<bool> go = false;
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < thread_count; ++thread) {
        threads.emplace_back([&, thread] {
            // Starting a thread takes time; holding each one here until all exist keeps the first
            // from finishing its rounds before the last begins.
            while (!go)
                std::this_thread::yield();
            for (int round = 0; round < calls_per_thread; ++round) {
                if (!call(thread, round))
                    ++failures;
            }
        });
    }
    go = true;
    // Destroying a jthread joins it, so the count is final when it is read and no thread outlives
    // the locals it captured by reference.
    threads.clear();
    return failures;
}

TEST(SettingsConcurrency, MixedSavesAndUpdatesLeaveAFileThatEqualsTheCurrentValue)
{
    ScratchFolder folder;
    auto store = SettingsStore::load(folder.path());
    std::atomic<bool> reader_saw_torn_value = false;
    std::jthread reader([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            AppSettings seen = store.get();
            // Every save below sets the notes and the folder together.
            if (seen.recordings_dir && seen.speaker_notes != seen.recordings_dir->filename().string())
                reader_saw_torn_value = true;
        }
    });
    // Even rounds replace the whole record and odd rounds edit the current one, but both make the
    // notes equal the folder's last part: thread 3 in round 4 stores "t3-r4" and "/videos/t3-r4".
    // A mix of two writes would break that match.
    int failures = run_together([&](int thread, int round) {
        std::string name = fmt::format("t{}-r{}", thread, round);
        if (round % 2 == 0) {
            AppSettings settings;
            settings.speaker_notes = name;
            settings.recordings_dir = "/videos/" + name;
            settings.capture.fps = static_cast<std::uint32_t>(15 + round);
            return store.save(settings).has_value();
        }
        return store
            .update([&](AppSettings& settings) {
                settings.captions.translate_to.push_back("es");
                settings.speaker_notes = name;
                settings.recordings_dir = "/videos/" + name;
            })
            .has_value();
    });
    reader.request_stop();
    reader.join();

    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(reader_saw_torn_value);
    auto from_file = AppSettings::deserialize(file_content(store.path()));
    ASSERT_TRUE(from_file) << from_file.error().display();
    EXPECT_EQ(*from_file, store.get());
    EXPECT_EQ(SettingsStore::load(folder.path()).get(), store.get());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "settings.json.tmp"));
}

TEST(SettingsConcurrency, UpdatesNeverLoseEachOther)
{
    ScratchFolder folder;
    auto store = SettingsStore::load(folder.path());
    ASSERT_TRUE(store.update([](AppSettings& settings) { settings.capture.countdown_secs = 0; }));
    int failures = run_together([&](int, int) {
        return store.update([](AppSettings& settings) { ++settings.capture.countdown_secs; }).has_value();
    });
    EXPECT_EQ(failures, 0);
    // A lost update would leave less than 16 * 50 = 800; the sum is exact because the first update
    // set the counter to 0.
    EXPECT_EQ(store.get().capture.countdown_secs, static_cast<std::uint32_t>(thread_count * calls_per_thread));
    EXPECT_EQ(SettingsStore::load(folder.path()).get(), store.get());
}

} // namespace
} // namespace pellix_storage::settings
