// What every command handler shares, without an application: file names' stems and
// extensions, the trusted bundle folder, the recordings folder, lists of texts, and work handed
// to the shell's real blocking pool.

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "commands/frame/blocking_pool.hpp"
#include "commands/frame/file_names.hpp"
#include "commands/frame/recordings_folder.hpp"
#include "commands/frame/string_list.hpp"
#include "commands/frame/trusted_bundle.hpp"
#include "pellix_storage/settings/settings_store.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "shell/task_runtime.hpp"

namespace pellix_desktop_lib::commands::frame {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pellix_testing::ScratchFolder;

// Each row checks both functions on one path, so they have to agree on which dot splits the name:
// "archive.tar.m4a" must give "archive.tar" and "m4a", never "tar.m4a".
TEST(FileNames, TheStemAndExtensionOfTheLastDot)
{
    struct Case {
        const char* path;
        // No value means that the path names no file at all, so both columns are empty together,
        // as for "/videos/..".
        std::optional<std::string> stem;
        // No value and an empty text are different answers: "noextension" has no extension, while
        // "foo." has one that is empty. A caller that puts a name together again needs the
        // difference to know whether a dot belongs there.
        std::optional<std::string> extension;
    };
    const Case cases[] = {
        // The music, import and wallpaper names the commands make.
        {"/music/Intro Theme.MP3", "Intro Theme", "MP3"},
        {"archive.tar.m4a", "archive.tar", "m4a"},
        {"/a/b/clip.mov", "clip", "mov"},
        // A name whose only dot is its first has no extension (path::extension says ".bashrc").
        {".bashrc", ".bashrc", std::nullopt},
        {"/home/ann/.mp4", ".mp4", std::nullopt},
        // A trailing dot is an empty extension (path::extension says ".").
        {"foo.", "foo", ""},
        {"a..", "a.", ""},
        {"..x", ".", "x"},
        {"noextension", "noextension", std::nullopt},
        // Trailing separators and "." components name the folder before them.
        {"/videos/clip.mp4/", "clip", "mp4"},
        {"/videos/clip.mp4/.", "clip", "mp4"},
        // Nothing names a file here (path::stem says ".." and "").
        {"/videos/..", std::nullopt, std::nullopt},
        {"..", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"/", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        // Bytes are kept as they are, UTF-8 or not.
        {"/m/caf\xc3\xa9.wav", "caf\xc3\xa9", "wav"},
        {"/m/\xff\xfe.ogg", "\xff\xfe", "ogg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_stem(c.path), c.stem);
        EXPECT_EQ(file_extension(c.path), c.extension);
    }
}

// What is on disk counts as well as the text of the path: a path that leads nowhere passes, but
// one taken by a plain file or a symbolic link is refused.
TEST(TrustedBundle, OnlyAnAbsoluteBundleFolderIsUsed)
{
    ScratchFolder root;
    fs::create_directories(root / "Demo-1a2b3c4d.pellix");
    // The name has the right extension and the path is absolute, so this row can fail on nothing
    // but the kind of the entry.
    pellix_testing::write_content(root / "file.pellix", "not a folder");
    // The link leads to a real folder, the scratch root itself. A check that followed links would
    // see a folder and accept it, so the check must look at the link.
    fs::create_directory_symlink(root.path(), root / "link.pellix");
    struct Case {
        const char* name;
        // A std::string, because the NUL row carries a zero byte in its middle. Its tail is built
        // with an explicit length of 9 (the NUL, "x" and ".pellix"); as a C string it would end
        // before the extension and test something else.
        std::string path;
        bool trusted;
    };
    const Case cases[] = {
        {"a bundle folder", (root / "Demo-1a2b3c4d.pellix").string(), true},
        // What the command does with a bundle gone is its own decision.
        {"a bundle not there", (root / "Gone-00000000.pellix").string(), true},
        {"a relative path", "Demo-1a2b3c4d.pellix", false},
        {"another name", root.path().string(), false},
        {"the extension alone", (root / ".pellix").string(), false},
        {"a step up", (root / "x" / ".." / "Demo-1a2b3c4d.pellix").string(), false},
        {"a step in place", (root / "." / "Demo-1a2b3c4d.pellix").string(), false},
        {"a file", (root / "file.pellix").string(), false},
        {"a link to a folder", (root / "link.pellix").string(), false},
        {"a NUL byte", (root / "Demo").string() + std::string("\0x.pellix", 9), false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pellix_core::domain::recording::RecordingMeta record;
        record.bundle_path = pellix_core::domain::recording::BundlePath(c.path);
        const auto trusted = trusted_bundle(record);
        // Asserted, since the branches below read either the value or the error, and reading the
        // one that is not there is undefined.
        ASSERT_EQ(trusted.has_value(), c.trusted);
        // An accepted path comes back byte for byte, not normalised. The refusals share one text,
        // which does not tell which rule failed.
        if (c.trusted)
            EXPECT_EQ(trusted->native(), c.path);
        else
            EXPECT_EQ(trusted.error().display(), "invalid input: invalid path");
    }
    EXPECT_TRUE(fs::is_regular_file(root / "file.pellix")) << "the check touches nothing";
}

TEST(RecordingsFolder, TheSettingsFolderAfreshElseTheDefault)
{
    ScratchFolder data;
    auto settings = pellix_storage::settings::SettingsStore::load(data.path());
    const fs::path fallback = data / "Videos" / "Pellix";
    // An expected equals a plain value only when it holds one, so this also checks that the call
    // succeeded.
    EXPECT_EQ(recordings_folder(settings, fallback), fallback);

    // A copy is changed; the store knows the new folder once save has taken it.
    auto changed = settings.get();
    changed.recordings_dir = data / "elsewhere";
    ASSERT_TRUE(settings.save(changed));
    EXPECT_EQ(recordings_folder(settings, fallback), data / "elsewhere") << "a folder set a moment ago is the one used";
    EXPECT_FALSE(fs::exists(data / "elsewhere")) << "nothing is made";

    // The store refuses a relative folder; the default must be absolute as well.
    const auto fresh = pellix_storage::settings::SettingsStore::load(data / "new");
    // This store is loaded from another folder and so has no recordings folder saved, which leaves
    // the relative default as the path to be judged.
    const auto relative = recordings_folder(fresh, "Videos");
    ASSERT_FALSE(relative.has_value());
    EXPECT_EQ(relative.error().display(), "invalid input: recordings folder must be an absolute path");
}

TEST(RespondStringList, TextsInOrderAndFailuresAsTheCommandError)
{
    using Result = std::expected<std::vector<std::string>, error::CommandError>;
    struct Case {
        const char* name;
        Result result;
        registry::Reply reply;
    };
    const Case cases[] = {
        {"none", Result(std::vector<std::string>{}), {registry::Reply::Outcome::Resolve, "[]"}},
        {"in the list's order", Result(std::vector<std::string>{"Zeta", "Alpha", "Zeta"}),
            {registry::Reply::Outcome::Resolve, R"(["Zeta","Alpha","Zeta"])"}},
        {"quotes and line breaks", Result(std::vector<std::string>{"a \"b\"\n"}),
            {registry::Reply::Outcome::Resolve, R"(["a \"b\"\n"])"}},
        // A name read from disk need not be UTF-8; the others are still answered.
        {"a name that is not UTF-8", Result(std::vector<std::string>{"de", "x\xffy"}),
            {registry::Reply::Outcome::Resolve, "[\"de\",\"x\xef\xbf\xbdy\"]"}},
        {"a failure", Result(std::unexpected(error::CommandError{"not found: recording 1"})),
            {registry::Reply::Outcome::Reject, R"({"message":"not found: recording 1"})"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole reply is compared, outcome and exact JSON. Repeated texts stay, and the lone
        // byte 0xFF becomes the three bytes EF BF BD, the UTF-8 form of the replacement character
        // U+FFFD.
        EXPECT_EQ(respond_string_list(c.result), c.reply);
    }
}

// The outcome a Deferred settles with, waited for here.
template <class T>
T settled(Deferred<T> deferred)
{
    // The continuation refers to this local promise. After a timeout the failure is recorded, but
    // get() still waits, so the promise is not destroyed before an outcome is set.
    std::promise<T> outcome;
    auto future = outcome.get_future();
    // The Deferred is used up by then, and the value is moved along, so an outcome that cannot be
    // copied passes through too.
    std::move(deferred).then([&outcome](T value) { outcome.set_value(std::move(value)); });
    EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
    return future.get();
}

class BlockingPoolTest : public testing::Test {
protected:
    // One task thread and two pool threads. Declared before m_pool, whose callable uses it, so it
    // is built first and destroyed last.
    shell::TaskRuntime m_runtime{1, 2};
    // Work arrives here as a std::function, which holds only copyable callables. Work that owns a
    // unique_ptr, as in the test below, must therefore be wrapped in something copyable before it
    // gets here.
    BlockingPool m_pool{[this](std::function<void()> work) { m_runtime.spawn_blocking(std::move(work)); }};
};

TEST_F(BlockingPoolTest, TheWorksOutcomeOnAPoolThread)
{
    const auto caller = std::this_thread::get_id();
    // Written on the pool thread and read here without a lock: settled returns after the outcome
    // has passed through its future, which orders the write before the read.
    std::thread::id worked;
    auto value = settled(run_on_blocking_pool(m_pool, "measure", [&worked]() -> pellix_core::Result<int> {
        worked = std::this_thread::get_id();
        return 42;
    }));
    EXPECT_EQ(value, 42);
    EXPECT_NE(worked, caller);

    // The work owns what it needs, even what cannot be copied.
    auto owned = settled(run_on_blocking_pool(
        m_pool, "measure", [value = std::make_unique<int>(5)]() -> pellix_core::Result<int> { return *value; }));
    EXPECT_EQ(owned, 5);

    // Work without a result still settles, with an expected that holds nothing but success.
    auto nothing = settled(run_on_blocking_pool(m_pool, "store", []() -> pellix_core::Result<void> { return {}; }));
    EXPECT_TRUE(nothing.has_value());

    // A service's failure reaches the page with its own text, not the task's.
    auto refused = settled(run_on_blocking_pool(m_pool, "load_editor", []() -> pellix_core::Result<int> {
        return std::unexpected(pellix_core::CoreError::not_found("recording 3f2c1a9e"));
    }));
    ASSERT_FALSE(refused.has_value());
    // The prefix comes from the kind of the CoreError; the task's name "load_editor" appears
    // nowhere in the text.
    EXPECT_EQ(refused.error().message, "not found: recording 3f2c1a9e");
}

TEST_F(BlockingPoolTest, AnEscapingExceptionIsAPlatformErrorNamingTheTask)
{
    struct Case {
        const char* name;
        // The common type lets one table hold throwers of different exceptions; the work calls its
        // own copy, and the return after it merely gives the lambda a result.
        std::function<void()> thrower;
        const char* message;
    };
    const Case cases[] = {
        {"a runtime error", [] { throw std::runtime_error("boom"); }, "platform error: blocking task probe failed: boom"},
        {"out of memory", [] { throw std::bad_alloc(); }, "platform error: blocking task probe failed: std::bad_alloc"},
        {"something else", [] { throw 7; },
            "platform error: blocking task probe failed: an exception that is not a std::exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = settled(run_on_blocking_pool(m_pool, "probe", [thrower = c.thrower]() -> pellix_core::Result<int> {
            thrower();
            return 1;
        }));
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().message, c.message);
    }
    // The pool threads are all still there.
    auto after = settled(run_on_blocking_pool(m_pool, "probe", []() -> pellix_core::Result<int> { return 2; }));
    // Three exceptions went through two pool threads, so if each had cost a thread, none would be
    // left to answer 2.
    EXPECT_EQ(after, 2);
}

TEST(BlockingPoolEnd, WorkDroppedAtTheEndIsCancelled)
{
    // Declared outside the block, as is the flag below, because the continuation and the work
    // refer to them until the runtime is destroyed at the block's end.
    std::promise<std::expected<int, error::CommandError>> dropped_outcome;
    bool ran = false;
    {
        // No pool thread: the work waits in the queue until the runtime ends.
        shell::TaskRuntime runtime(1, 0);
        // Destroyed before the runtime, being declared after it, so the cancellation has to reach
        // the continuation without the pool object.
        BlockingPool pool([&runtime](std::function<void()> work) { runtime.spawn_blocking(std::move(work)); });
        run_on_blocking_pool(pool, "speech_languages", [&ran]() -> pellix_core::Result<int> {
            ran = true;
            return 2;
        }).then([&dropped_outcome](auto outcome) { dropped_outcome.set_value(std::move(outcome)); });
    }
    auto dropped = dropped_outcome.get_future();
    // A wait of zero demands that the runtime's destructor had already delivered the outcome.
    // Asserted, because get() would otherwise block for ever.
    ASSERT_EQ(dropped.wait_for(0s), std::future_status::ready) << "answered when the runtime ended";
    const auto outcome = dropped.get();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message, "platform error: blocking task speech_languages was cancelled");
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace pellix_desktop_lib::commands::frame
