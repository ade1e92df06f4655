// The editor's media commands through the router of a set-up application: choose_music with a
// scripted dialog, cursor_sprites from the installed cursor theme, and prepare_camera_cutout on a
// camera movie the test draws.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <string.h>

#include "bridge/event_emitter.hpp"
#include "commands/command_app.hpp"
#include "commands/scripted_dialog.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_testing/drawn_faces.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
namespace recording = pellix_core::domain::recording;
using pellix_core::json::Node;
using recording::RecordingMeta;
using pellix_testing::file_content;
using pellix_testing::write_content;

// Uses the application's own JSON writer, so quotes and backslashes in a path are escaped in the
// expected reply as well. The writer's result is dereferenced without a check, so pass text it can
// serialize.
std::string json_text(std::string_view text) { return *pellix_core::json::to_text(Node(std::string(text))); }
std::string id_argument(const recording::RecordingId& id) { return fmt::format(R"({{"id":"{}"}})", id.to_string()); }
// json_text brings its own quotes, which is why the placeholder stands without any.
std::string error_reply(std::string_view message) { return fmt::format(R"({{"message":{}}})", json_text(message)); }

// A library record whose bundle folder is made in the recordings folder in use, unless `bundle`
// names another.
RecordingMeta add_recording(CommandApp& app, std::optional<fs::path> bundle = {})
{
    // The id is new on each call, so one library can hold several of these records; title, time
    // and duration are fixed.
    RecordingMeta record;
    record.id = *recording::RecordingId::generate();
    record.title = "Demo";
    record.created_at = pellix_core::time::UtcTime::from_unix(1'740'821'400, 0);
    record.duration_ms = 2000;
    // A path given by the caller is recorded as it stands and no folder is made for it. The tests
    // of a refused bundle rely on that.
    if (!bundle) {
        auto made = pellix_storage::project::create_bundle_dir(app.state().recordings_dir(), record.id, record.title);
        EXPECT_TRUE(made) << made.error().display();
        // ASSERT_TRUE needs a function returning void, so a failed folder is reported by the line
        // above and the record goes on with an empty path.
        bundle = made.value_or(fs::path());
    }
    record.bundle_path = recording::BundlePath(*bundle);
    EXPECT_TRUE(app.state().library->insert(record));
    return record;
}

struct MusicApp {
    // Shared, so a test can go on scripting answers and reading requests while the application
    // uses the same dialog.
    std::shared_ptr<ScriptedDialog> dialog = std::make_shared<ScriptedDialog>();
    std::unique_ptr<CommandApp> app;
};

MusicApp start_music_app()
{
    MusicApp started;
    CommandAppOptions options;
    // Copied rather than moved: the test keeps its own pointer. The dialog has to be in the
    // options before the application starts.
    options.file_dialog = started.dialog;
    started.app = CommandApp::start(std::move(options));
    return started;
}

// Volume 0.5 and duck true are what each successful pick answers, whatever the file; just the path
// and the name vary.
std::string music_reply(const fs::path& path, std::string_view name)
{
    return fmt::format(R"({{"path":{},"name":{},"volume":0.5,"duck":true}})", json_text(path.string()), json_text(name));
}

// Bytes that tell one file from another, `size` long.
std::string content_of(char seed, std::size_t size)
{
    std::string bytes(size, '\0');
    // The pattern repeats every 251 bytes, which does not divide the usual block sizes. After
    // 4,096 bytes it stands at 80 and not at 0, so a block repeated or dropped in a copy changes
    // the content.
    for (std::size_t at = 0; at < size; ++at)
        bytes[at] = static_cast<char>(seed + static_cast<char>(at % 251));
    return bytes;
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no set order, so they are sorted to be comparable with
    // a literal list.
    std::ranges::sort(names);
    return names;
}

// The four picks go into one bundle one after the other, so each step starts from the files the
// earlier ones left. Order matters: the second pick has to find the first one's music.mp3 in
// place.
TEST(ChooseMusic, TheFileIsCopiedAsMusicByItsExtension)
{
    pellix_testing::ScratchFolder sources;
    const fs::path intro = sources / "Intro Theme.MP3";
    const fs::path later = sources / "Later.mp3";
    const fs::path voice = sources / "Voice.wav";
    const fs::path archive = sources / "archive.tar.m4a";
    write_content(intro, content_of('a', 200'000));
    write_content(later, content_of('b', 150'000));
    write_content(voice, content_of('c', 90'000));
    write_content(archive, content_of('d', 1000));
    auto [dialog, app] = start_music_app();
    ASSERT_TRUE(app);
    const RecordingMeta record = add_recording(*app);
    const fs::path bundle = record.bundle_path.to_path();

    // `file` is the name expected in the bundle, `name` the one expected in the reply: the picked
    // file's name without its last extension, its case kept.
    struct Step {
        fs::path picked;
        std::string file;
        std::string name;
    };
    const Step steps[] = {
        {intro, "music.mp3", "Intro Theme"},
        // The same extension: replaced.
        {later, "music.mp3", "Later"},
        // Another: beside it.
        {voice, "music.wav", "Voice"},
        // Only the last extension counts.
        {archive, "music.m4a", "archive.tar"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.picked.filename().string());
        dialog->answer_next(step.picked);
        // The extension is lowered for the copy: "Intro Theme.MP3" is answered as "music.mp3" with
        // the name "Intro Theme".
        EXPECT_EQ(app->call("choose_music", id_argument(record.id)), music_reply(bundle / step.file, step.name));
        EXPECT_EQ(file_content(bundle / step.file), file_content(step.picked));
    }
    // Checked again after the loop: the wav and m4a picks must not have touched the mp3 of the
    // second step.
    EXPECT_EQ(file_content(bundle / "music.mp3"), file_content(later));
    // The full listing also shows that no temporary file stayed behind. "captions" comes with a
    // newly made bundle.
    EXPECT_EQ(names_in(bundle), (std::vector<std::string>{"captions", "music.m4a", "music.mp3", "music.wav"}));
    struct stat status {};
    ASSERT_EQ(::stat((bundle / "music.mp3").c_str(), &status), 0);
    // This file has been replaced once, so the mode holds for a replacement too. A temporary made
    // with mode 0600 and renamed into place would fail here.
    EXPECT_EQ(status.st_mode & 0777, 0644U);
    EXPECT_TRUE(app->events().empty());

    // One request for each call. The filter is what the dialog offers, while the extension of the
    // copy comes from the picked file.
    const auto asked = dialog->asked();
    ASSERT_EQ(asked.size(), 4U);
    EXPECT_EQ(asked[0].title, "Choose music");
    ASSERT_EQ(asked[0].filters.size(), 1U);
    EXPECT_EQ(asked[0].filters[0].name, "Audio");
    EXPECT_EQ(asked[0].filters[0].extensions, (std::vector<std::string>{"mp3", "m4a", "aac", "wav", "aif", "aiff", "caf"}));
}

// The id is unknown to the library, so a "null" answer to the cancel is possible only if the
// dialog is asked before the lookup. The second call picks a file and then meets the lookup's
// error.
TEST(ChooseMusic, ACancelAnswersNullBeforeTheRecordingIsLookedUp)
{
    pellix_testing::ScratchFolder sources;
    write_content(sources / "song.mp3", "song");
    auto [dialog, app] = start_music_app();
    ASSERT_TRUE(app);
    const auto unknown = *recording::RecordingId::generate();
    const Snapshot before = app->snapshot();

    dialog->answer_next(std::nullopt);
    EXPECT_EQ(app->call("choose_music", id_argument(unknown)), "null");
    // After the dialog, the lookup: nothing copied anywhere.
    dialog->answer_next(sources / "song.mp3");
    EXPECT_EQ(app->call("choose_music", id_argument(unknown)), error_reply("not found: recording " + unknown.to_string()));
    EXPECT_EQ(app->snapshot(), before);
    // Both calls opened the dialog, the one that ended in an error included.
    EXPECT_EQ(dialog->asked().size(), 2U);
}

// Five picks that must be refused with their own message. They share one application, and a single
// snapshot around the loop shows that none of them changed anything.
TEST(ChooseMusic, WhatIsNoRegularFileIsNotOpenedAndLeavesTheBundleAlone)
{
    pellix_testing::ScratchFolder sources;
    fs::create_directories(sources / "Album.mp3");
    ASSERT_EQ(::mkfifo((sources / "pipe.mp3").c_str(), 0600), 0);
    auto [dialog, app] = start_music_app();
    ASSERT_TRUE(app);
    const RecordingMeta record = add_recording(*app);
    // The record is in the library but its folder is not on disk, so this case gets past the
    // lookup and stops at the bundle check.
    const RecordingMeta outside = add_recording(*app, sources.path() / "not-a-bundle");
    write_content(sources / "song.mp3", "song");

    struct Case {
        std::string name;
        // A reference, so the records have to outlive the table; both are locals of this test.
        const RecordingMeta& record;
        fs::path picked;
        std::string reply;
    };
    const Case cases[] = {
        {"folder", record, sources / "Album.mp3", error_reply(fmt::format("I/O error: {} is not a regular file", (sources / "Album.mp3").string()))},
        // Read, it would block for ever.
        {"FIFO", record, sources / "pipe.mp3", error_reply(fmt::format("I/O error: {} is not a regular file", (sources / "pipe.mp3").string()))},
        {"device", record, "/dev/zero", error_reply("I/O error: /dev/zero is not a regular file")},
        {"missing", record, sources / "gone.mp3", error_reply("I/O error: No such file or directory")},
        {"bundle not shaped like one", outside, sources / "song.mp3", error_reply("invalid input: invalid path")},
    };
    // Taken after both records are inserted, so a difference can come from the refused calls
    // alone.
    const Snapshot before = app->snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->answer_next(c.picked);
        EXPECT_EQ(app->call("choose_music", id_argument(c.record.id)), c.reply);
    }
    EXPECT_EQ(app->snapshot(), before);
    // The refusal has to come before any folder is made for the copy.
    EXPECT_FALSE(fs::exists(sources / "not-a-bundle"));
}

// Source and destination are the same file here. Opening the destination for writing first would
// empty the source, so the command must notice this before it copies.
TEST(ChooseMusic, TheBundlesOwnMusicPickedAgainIsLeftAsItIs)
{
    pellix_testing::ScratchFolder sources;
    write_content(sources / "Theme.mp3", content_of('e', 120'000));
    auto [dialog, app] = start_music_app();
    ASSERT_TRUE(app);
    const RecordingMeta record = add_recording(*app);
    const fs::path music = record.bundle_path.to_path() / "music.mp3";
    dialog->answer_next(sources / "Theme.mp3");
    ASSERT_EQ(app->call("choose_music", id_argument(record.id)), music_reply(music, "Theme"));
    struct stat first {};
    ASSERT_EQ(::stat(music.c_str(), &first), 0);

    dialog->answer_next(music);
    // The reply's name follows the file picked, so it changes from "Theme" to "music" although the
    // content stays.
    EXPECT_EQ(app->call("choose_music", id_argument(record.id)), music_reply(music, "music"));
    EXPECT_EQ(file_content(music), content_of('e', 120'000));
    struct stat second {};
    ASSERT_EQ(::stat(music.c_str(), &second), 0);
    // The same inode means no new file was renamed over it; the unchanged modification time speaks
    // against a rewrite in place.
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
}

// The process's file-size limit, lowered for one scope; writes past it fail with EFBIG instead
// of ending the process.
class FileSizeLimit {
public:
    // The limit counts for the whole process, other threads included, so keep the scope down to
    // the call under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. It is ignored before the limit is lowered, so no
        // write can meet the limit with the default action in force.
        m_old_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        // Only the soft limit goes down. The hard one stays, since a process without privileges
        // could not raise it again.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undone in reverse order: the limit is lifted first, and the signal gets its old handler once
    // writes no longer run into it.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_signal);
    }
    // A copy would put the old limit and handler back a second time, possibly in the middle of
    // another scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old {};
    void (*m_old_signal)(int) = nullptr;
};

// The new file has 3,000,000 bytes and the limit is 1,000,000, so the copy fails part way. It has
// the same extension as the music in use, so a copy written straight over that file would destroy
// it.
TEST(ChooseMusic, ACopyCutShortLeavesTheMusicInUseWhole)
{
    pellix_testing::ScratchFolder sources;
    write_content(sources / "old.mp3", content_of('f', 100'000));
    write_content(sources / "long.mp3", content_of('g', 3'000'000));
    auto [dialog, app] = start_music_app();
    ASSERT_TRUE(app);
    const RecordingMeta record = add_recording(*app);
    const fs::path bundle = record.bundle_path.to_path();
    dialog->answer_next(sources / "old.mp3");
    ASSERT_EQ(app->call("choose_music", id_argument(record.id)), music_reply(bundle / "music.mp3", "old"));

    dialog->answer_next(sources / "long.mp3");
    // Declared outside the scope so that the limit is lifted again before the checks below run.
    std::string reply;
    {
        const FileSizeLimit limit(1'000'000);
        reply = app->call("choose_music", id_argument(record.id));
    }
    EXPECT_EQ(reply, error_reply("I/O error: File too large"));
    EXPECT_EQ(file_content(bundle / "music.mp3"), content_of('f', 100'000));
    // The part already written must be removed as well, not left beside the music.
    EXPECT_EQ(names_in(bundle), (std::vector<std::string>{"captions", "music.mp3"}));
}

// --- cursor_sprites ---

std::string decode_base64(std::string_view text)
{
    // `bits` gathers six bits for each character and `count` says how many are still unused, at
    // most 12. For "TW" the values 19 and 22 make 1238; shifted right by 4 that is 77, the letter
    // M, with 4 bits left over.
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(alphabet, c);
        // strchr finds the terminator of the alphabet when asked for '\0', so that character needs
        // its own test. Padding or a foreign character ends the decoding, and left-over bits are
        // dropped.
        if (c == '=' || at == nullptr || c == '\0')
            break;
        bits = (bits << 6) | static_cast<std::uint32_t>(at - alphabet);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return bytes;
}

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PngSize&, const PngSize&) = default;
};

// From the PNG's header chunk, which follows its 8-byte signature.
std::optional<PngSize> png_size(std::string_view png)
{
    // The signature takes 8 bytes, the chunk's length 4 and its type 4, so width starts at 16 and
    // height at 20, which needs 24 bytes. The size is tested first because substr throws when it
    // starts past the end.
    if (png.size() < 24 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || png.substr(12, 4) != "IHDR")
        return std::nullopt;
    // PNG numbers are big-endian: the bytes 0, 0, 0, 96 give 96. The cast to unsigned char keeps a
    // byte above 127 from being sign-extended over the higher ones.
    auto number = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t index = 0; index < 4; ++index)
            value = (value << 8) | static_cast<unsigned char>(png[at + index]);
        return value;
    };
    return PngSize{number(16), number(20)};
}

// The order counts: the tests compare whole lists.
const std::vector<std::string> cursor_kinds{
    "arrow", "ibeam", "pointer", "openHand", "closedHand", "resizeLeftRight", "resizeUpDown", "crosshair", "notAllowed"};

// The sprites' kinds, after checking each picture is the size its points say.
std::vector<std::string> checked_sprites(std::string_view reply)
{
    std::vector<std::string> kinds;
    auto tree = pellix_core::json::parse(reply);
    // An unreadable reply gives an empty list, so the caller's comparison with the nine kinds
    // fails too.
    if (!tree || !tree->as_array()) {
        ADD_FAILURE() << "not a list: " << reply.substr(0, 200);
        return kinds;
    }
    for (const Node& sprite : *tree->as_array()) {
        std::vector<std::string> keys;
        // Collected in the order they stand in the reply, so a member that is missing, added or
        // moved is noticed.
        for (const auto& [key, value] : *sprite.as_object())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"kind", "png", "hotX", "hotY", "width", "height"}));
        kinds.push_back(*sprite.find("kind")->as_string());
        SCOPED_TRACE(kinds.back());
        const double width = *sprite.find("width")->as_float();
        const double height = *sprite.find("height")->as_float();
        const auto size = png_size(decode_base64(*sprite.find("png")->as_string()));
        // The kind is already in the list, so one bad picture does not show up as a missing kind
        // as well.
        if (!size) {
            ADD_FAILURE() << "not a PNG";
            continue;
        }
        // Pictures have four pixels to a point, rounded up: 24 points need 96 pixels, and 6.1
        // points need 25.
        EXPECT_EQ(*size, (PngSize{static_cast<std::uint32_t>(std::ceil(4 * width)), static_cast<std::uint32_t>(std::ceil(4 * height))}));
        const double hot_x = *sprite.find("hotX")->as_float();
        const double hot_y = *sprite.find("hotY")->as_float();
        // The hot spot is in points like the size, not in pixels, and may lie on the very edge.
        EXPECT_TRUE(hot_x >= 0 && hot_x <= width && hot_y >= 0 && hot_y <= height);
    }
    return kinds;
}

TEST(CursorSprites, TheNineKindsOfTheThemeInOrderTheSameEachTime)
{
    // Theme and size are set before the application starts, so the machine's own cursor settings
    // do not decide the result.
    pellix_testing::ScopedEnvironment theme("XCURSOR_THEME", std::string("DMZ-White"));
    pellix_testing::ScopedEnvironment size("XCURSOR_SIZE", std::string("24"));
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const Answer first = app->invoke("cursor_sprites");
    ASSERT_EQ(first.outcome, bridge::ReplyOutcome::Resolve) << first.json.substr(0, 200);
    EXPECT_EQ(checked_sprites(first.json), cursor_kinds);
    // DMZ-White's arrow is 24 points square at this size.
    EXPECT_NE(first.json.find(R"("kind":"arrow")"), std::string::npos);
    // The whole text is compared, so the pictures have to be encoded to the same bytes on the
    // second call.
    EXPECT_EQ(app->call("cursor_sprites"), first.json);
}

// libXcursor reads its search path once per process; CTest runs each case in a process of its own.
TEST(CursorSprites, WithoutAnyThemeTheBuiltInPictures)
{
    pellix_testing::ScratchFolder no_themes;
    // An empty folder is the whole search path, so no theme can be found, and still all nine kinds
    // must come.
    pellix_testing::ScopedEnvironment path("XCURSOR_PATH", no_themes.path().string());
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const Answer answer = app->invoke("cursor_sprites");
    ASSERT_EQ(answer.outcome, bridge::ReplyOutcome::Resolve) << answer.json.substr(0, 200);
    EXPECT_EQ(checked_sprites(answer.json), cursor_kinds);
}

// What the fake module functions below answer next: none, or a copy of the text.
std::optional<std::string>& scripted_reply()
{
    // Kept in a static because the module's functions are plain pointers and cannot capture.
    // check_replies sets it before each call.
    static std::optional<std::string> reply;
    return reply;
}

// Each call gets a fresh heap copy, so the scripted text stays whole whatever becomes of the copy.
// A null pointer plays a module that answered nothing.
char* scripted_text() { return scripted_reply() ? ::strdup(scripted_reply()->c_str()) : nullptr; }
char* scripted_sprites() { return scripted_text(); }
char* scripted_cutout(const char*, const char*, pellix_progress_fn, void*) { return scripted_text(); }

struct ReplyCase {
    std::string name;
    std::optional<std::string> reply;
    // The command's answer, or the start of it.
    std::string answer;
};

void check_replies(CommandApp& app, std::string_view command, std::string_view args, const std::vector<ReplyCase>& cases)
{
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_reply() = c.reply;
        const std::string answer = app.call(command, args);
        // Just the start is compared, so the parser's own words after "serialization error: " may
        // vary.
        EXPECT_TRUE(answer.starts_with(c.answer)) << answer;
    }
}

TEST(MediaModuleReplies, EachFollowsTheReplyConventionOfItsCommand)
{
    CommandAppOptions options;
    // The fakes have to be in the options before the start, which takes them over.
    options.bridge.cursor_sprites = &scripted_sprites;
    options.bridge.camera_cutout = &scripted_cutout;
    auto app = CommandApp::start(std::move(options));
    ASSERT_TRUE(app);
    // Left open at the end on purpose: it is a prefix for check_replies, not a complete reply.
    const std::string serialization = R"({"message":"serialization error: )";
    // The command unwraps the module's object: {"sprites":[]} is answered as the bare list [].
    check_replies(*app, "cursor_sprites", "{}",
        {
            {"nothing", std::nullopt, error_reply("platform error: bridge returned nothing")},
            {"no cursors", R"({"sprites":[]})", "[]"},
            {"error", R"({"error":"could not encode result"})", error_reply("platform error: could not encode result")},
            {"not JSON", "sprites", serialization},
            {"no list", R"({"cursors":[]})", serialization},
            {"a sprite without its picture", R"({"sprites":[{"kind":"arrow","hotX":1.0,"hotY":1.0,"width":2.0,"height":2.0}]})",
                serialization},
        });

    const RecordingMeta record = add_recording(*app);
    // Success is an object without an error or an empty list, and both are answered with null. The
    // JSON value null from the module is an error all the same, unlike null as the command's own
    // answer.
    check_replies(*app, "prepare_camera_cutout", id_argument(record.id),
        {
            {"nothing", std::nullopt, error_reply("platform error: bridge returned nothing")},
            {"frames", R"({"frames":60})", "null"},
            {"empty list", "[]", "null"},
            {"error", R"({"error":"could not write the cut-out video"})", error_reply("platform error: could not write the cut-out video")},
            {"not JSON", "done", serialization},
            {"list with something", "[1]", serialization},
            {"text", R"("done")", serialization},
            {"number", "1", serialization},
            {"boolean", "true", serialization},
            {"null", "null", serialization},
        });
}

// --- prepare_camera_cutout ---

// The installed person model, found before the application's scratch folders hide it.
std::string person_model()
{
    // A variable set to an empty text counts as not set. HOME is read when XDG_DATA_HOME gives
    // nothing, so one of the two must be there.
    if (const char* chosen = std::getenv("PELLIX_PERSON_MODEL"); chosen && *chosen != '\0')
        return chosen;
    const char* data = std::getenv("XDG_DATA_HOME");
    const fs::path data_home = data && *data != '\0' ? fs::path(data) : fs::path(std::getenv("HOME")) / ".local" / "share";
    return (data_home / "app.pellix.desktop" / "models" / "selfie_segmentation_landscape.tflite").string();
}

// A two-second camera movie of a face over shoulders, its head moving across a flat wall.
void draw_camera_movie(const fs::path& movie)
{
    // 60 frames at 30 a second make the two seconds. The head's x goes from 140 to 175.4 in steps
    // of 0.6.
    const pellix_testing::FaceMovie shape{.width = 320, .height = 180, .fps = 30, .frames = 60};
    // The writer returns its error text, empty on success. A failed ASSERT leaves just this
    // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(pellix_testing::write_face_movie(movie, shape,
                  [](int index) { return std::vector<pellix_testing::DrawnFace>{{140.0 + index * 0.6, 70, 80, true}}; }),
        "");
}

std::string probe(const fs::path& movie, std::string_view entries)
{
    // -count_frames decodes the stream, so nb_read_frames is a real count and not the container's
    // claim. Output comes as key=value lines.
    const auto probed = pellix_testing::run_program({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
        "-show_entries", std::string(entries), "-of", "default=noprint_wrappers=1", movie.string()});
    EXPECT_EQ(probed.exit_code, 0) << probed.errors;
    return probed.output;
}

double fraction_of(const std::string& payload)
{
    // from_chars leaves the value alone when it finds no number, so bad payloads give -1, which
    // the rising check refuses.
    double value = -1;
    std::from_chars(payload.data(), payload.data() + payload.size(), value);
    return value;
}

std::vector<std::string> cutout_temporaries(const fs::path& bundle)
{
    std::vector<std::string> found;
    for (const std::string& name : names_in(bundle)) {
        if (name.starts_with(".cutout-"))
            found.push_back(name);
    }
    return found;
}

class CutoutEvents {
public:
    // The listener captures `this`, so the object must stay where it is and the emitter must
    // outlive it.
    explicit CutoutEvents(bridge::EventEmitter& emitter)
        : m_emitter(emitter)
        , m_id(emitter.listen("camera-cutout-progress", [this](const std::string& payload) {
            std::lock_guard held(m_lock);
            m_payloads.push_back(payload);
        }))
    {
    }
    // Unlistened before the lock and the list are destroyed, as members go after the destructor's
    // body.
    ~CutoutEvents() { m_emitter.unlisten(m_id); }
    CutoutEvents(const CutoutEvents&) = delete;
    CutoutEvents& operator=(const CutoutEvents&) = delete;

    std::vector<std::string> payloads() const
    {
        // A copy made under the lock, so a test can keep it and compare it with a later one.
        std::lock_guard held(m_lock);
        return m_payloads;
    }

private:
    bridge::EventEmitter& m_emitter;
    mutable std::mutex m_lock;
    std::vector<std::string> m_payloads; // guarded by m_lock
    // Declared last: members are initialised in this order, so the lock and the list exist before
    // the listener is registered.
    std::uint64_t m_id;
};

// An application whose module finds the person model, with one recording and its empty bundle.
class PrepareCameraCutout : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app = CommandApp::start();
        // A fatal failure here keeps the test's body from running with a null application.
        ASSERT_TRUE(m_app);
        m_record = add_recording(*m_app);
        m_bundle = m_record.bundle_path.to_path();
    }

    // Initialised when the fixture is built, before SetUp starts the application, so person_model
    // still sees the user's own folders. Being declared first, it is also restored after the
    // application is gone.
    pellix_testing::ScopedEnvironment m_model{"PELLIX_PERSON_MODEL", person_model()};
    std::unique_ptr<CommandApp> m_app;
    RecordingMeta m_record;
    fs::path m_bundle;
};

// Follows one movie from two simultaneous requests through the finished file and its progress
// events to a later call that finds the work done.
TEST_F(PrepareCameraCutout, OneRunMakesTheAlphaMovieAndLaterCallsAnswerAtOnce)
{
    CommandApp* app = m_app.get();
    const RecordingMeta& record = m_record;
    const fs::path& bundle = m_bundle;
    ASSERT_NO_FATAL_FAILURE(draw_camera_movie(bundle / "webcam.mov"));
    // What a run stopped by a quit left behind.
    write_content(bundle / ".cutout-x.mov", "half a movie");
    // Listening starts before the first call is sent, so no early event is missed.
    const CutoutEvents events(app->emitter());

    // Two calls at once: one run, and both answered by it.
    const PendingCall first = app->send("prepare_camera_cutout", id_argument(record.id));
    // Sent before the first is waited for; two calls in turn would not test the sharing of a run.
    const PendingCall second = app->send("prepare_camera_cutout", id_argument(record.id));
    EXPECT_EQ(app->wait(first).json, "null");
    EXPECT_EQ(app->wait(second).json, "null");

    // Both the stale file written above and the run's own temporary must be gone.
    EXPECT_EQ(cutout_temporaries(bundle), std::vector<std::string>{});
    const fs::path cutout = bundle / "webcam-cutout.mov";
    // ProRes 4444 with its alpha plane, whatever depth the decoder hands it out at.
    EXPECT_EQ(probe(cutout, "stream=codec_name,profile"), "codec_name=prores\nprofile=4444\n");
    EXPECT_TRUE(probe(cutout, "stream=pix_fmt").starts_with("pix_fmt=yuva444p"));
    // Every camera frame needs its cut-out frame, or the two movies would drift apart.
    EXPECT_EQ(probe(cutout, "stream=nb_read_frames"), probe(bundle / "webcam.mov", "stream=nb_read_frames"));

    // Rising by at least 0.02, never above 1: the events of one run, not of two side by side.
    const std::vector<std::string> payloads = events.payloads();
    ASSERT_FALSE(payloads.empty());
    // Steps of 0.02 from 0 to 1, both ends counted, give at most 51 events.
    EXPECT_LE(payloads.size(), 51U);
    double last = -1;
    for (const std::string& payload : payloads) {
        SCOPED_TRACE(payload);
        const double fraction = fraction_of(payload);
        // The tolerance is for rounding: 0.06 - 0.04 comes out just below 0.02. Starting from -1
        // lets a first event of 0 pass.
        EXPECT_GE(fraction - last, 0.02 - 1e-12);
        EXPECT_LE(fraction, 1.0);
        last = fraction;
    }
    EXPECT_LT(fraction_of(payloads.front()), 0.05);

    const std::string state = app->call("load_editor", id_argument(record.id));
    EXPECT_NE(state.find(R"("hasCameraCutout":true)"), std::string::npos) << state;

    EXPECT_EQ(app->call("prepare_camera_cutout", id_argument(record.id)), "null");
    // No further events: the later call was answered from the finished movie without a new run.
    EXPECT_EQ(events.payloads().size(), payloads.size());
}

// Three refusals: no camera movie in the bundle, an id the library lacks, and a bundle path that
// fails the check.
TEST_F(PrepareCameraCutout, RefusalsLeaveNoMovieBehind)
{
    CommandApp* app = m_app.get();
    const RecordingMeta& record = m_record;
    const fs::path& bundle = m_bundle;
    const auto unknown = *recording::RecordingId::generate();
    pellix_testing::ScratchFolder elsewhere;
    const RecordingMeta outside = add_recording(*app, elsewhere.path() / "camera");
    const CutoutEvents events(app->emitter());

    // invoke and not call, because the outcome is checked beside the text. The fixture's bundle
    // has no webcam.mov, so the run itself fails.
    const Answer no_camera = app->invoke("prepare_camera_cutout", id_argument(record.id));
    EXPECT_EQ(no_camera.outcome, bridge::ReplyOutcome::Reject);
    EXPECT_TRUE(no_camera.json.starts_with(R"({"message":"platform error: Background removal failed: )")) << no_camera.json;
    EXPECT_EQ(names_in(bundle), std::vector<std::string>{"captions"});

    EXPECT_EQ(app->call("prepare_camera_cutout", id_argument(unknown)), error_reply("not found: recording " + unknown.to_string()));
    EXPECT_EQ(app->call("prepare_camera_cutout", id_argument(outside.id)), error_reply("invalid input: invalid path"));
    // One check for all three: even the run that failed reported no progress.
    EXPECT_TRUE(events.payloads().empty());
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
