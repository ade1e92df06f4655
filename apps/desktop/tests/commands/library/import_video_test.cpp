// import_video through the router of a set-up application: movies made by ffmpeg from its own
// sources, copied into new bundles of the real library, and the files it must refuse.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "commands/command_app.hpp"
#include "commands/dialogs/file_dialog.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_core/time/utc_time.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
using pellix_core::json::Node;

// Compared whole with the entries of events(), so spacing and key spelling count. The tests expect
// one such entry for a successful import and none for a refusal or a cancel.
const std::string library_changed = R"({"type":"libraryChanged"})";
// The answer for a regular file that exists but holds no movie: a picture, text or nothing. A path
// that leads to no regular file gets "not found" instead.
const std::string unreadable = R"({"message":"platform error: Pellix can't read video from that file. Try an MP4 or MOV."})";

// Goes through the JSON writer so that quotes, tabs and NUL bytes in a name arrive as escapes;
// pasted in raw, they would make the arguments invalid JSON.
std::string json_text(std::string_view text) { return *pellix_core::json::to_text(Node(std::string(text))); }
// Doubled braces are fmt's way to write one brace: /tmp/a.mp4 gives {"path":"/tmp/a.mp4"}.
// json_text adds the quotes.
std::string path_argument(const fs::path& path) { return fmt::format(R"({{"path":{}}})", json_text(path.string())); }

// The sound a made movie carries. The tests expect the first audio track to set the systemAudio
// flag and a second one to set microphone.
enum class Audio { StereoAndMono, Stereo, Silent };

// A 4 s 640 × 360 H.264 movie in an MPEG-4 file, with AAC tracks as asked.
void make_movie(const fs::path& movie, Audio audio)
{
    // ffmpeg numbers inputs in the order they are given: the picture is 0, the stereo tone 1, the
    // mono tone 2. The -map arguments below count on that order.
    std::vector<std::string> arguments{"-f", "lavfi", "-i", "testsrc=size=640x360:rate=30:duration=4"};
    // The bar in the expression parts the channels: 440 Hz on the left, 660 Hz on the right.
    if (audio != Audio::Silent)
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i", "aevalsrc=0.4*sin(440*2*PI*t)|0.4*sin(660*2*PI*t):s=48000:d=4"});
    // StereoAndMono passes the condition above as well, so it gets both inputs.
    if (audio == Audio::StereoAndMono)
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=4"});
    // Streams are mapped by hand because ffmpeg left to itself picks one audio stream, and the
    // second track would be lost.
    arguments.insert(arguments.end(), {"-map", "0:v"});
    if (audio != Audio::Silent)
        arguments.insert(arguments.end(), {"-map", "1:a"});
    if (audio == Audio::StereoAndMono)
        arguments.insert(arguments.end(), {"-map", "2:a"});
    // -f mp4 fixes the container whatever the file is called; otherwise ffmpeg would choose it
    // from the extension, and the tests also use .mov and .m4v names. The pixel format is named
    // because testsrc gives RGB.
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                          "-f", "mp4", movie.string()});
    // A fatal assertion leaves this function but not its caller, which is why the tests wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(pellix_testing::run_ffmpeg(arguments), "");
}

// Every stream's packets, hashed: equal for two files exactly when the packets are.
std::string stream_hashes(const fs::path& movie)
{
    // With -c copy nothing is decoded: the hashes cover the stored packets, so a re-encoded stream
    // would differ while a mere change of container does not. -map 0 takes in the second audio
    // track too.
    const auto result = pellix_testing::run_program(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(), "-map", "0", "-c", "copy", "-f", "streamhash", "-"});
    // If ffmpeg failed on both files, two empty outputs would compare equal; this check is what
    // fails the test then.
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    return result.output;
}

// The reference points into `object`, which has to outlive it. With a temporary, as in
// text_of(member(parsed(before), "createdAt")), it holds until the end of that full expression.
const Node& member(const Node& object, std::string_view key)
{
    // Static, so there is something to refer to when the key is absent. The failure is recorded
    // and the test goes on.
    static const Node missing;
    const Node* found = object.find(key);
    EXPECT_NE(found, nullptr) << "no " << key;
    return found ? *found : missing;
}

// Gives JSON text, so a string keeps its quotes: the title Two words comes out as "Two words" with
// them, and expected values are written that way. The fallback is not valid JSON and so matches no
// written node.
std::string text_of(const Node& node) { return pellix_core::json::to_text(node).value_or("unwritable"); }

Node parsed(std::string_view text)
{
    // A function that returns a value cannot use ASSERT_TRUE, so a parse failure is recorded and
    // an empty Node returned.
    auto tree = pellix_core::json::parse(text);
    EXPECT_TRUE(tree) << text;
    return tree ? std::move(*tree) : Node();
}

// Imports one file twice and examines the second import from its reply through the bundle on disk
// and the manifest to the library's list, checking that these agree.
TEST(ImportVideo, AMovieBecomesTheNewestRecordingWithItsPacketsUnchanged)
{
    pellix_testing::ScratchFolder sources;
    const fs::path source = sources / "Two words.mp4";
    ASSERT_NO_FATAL_FAILURE(make_movie(source, Audio::StereoAndMono));
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    // A first import of the same file: the second, made later, lists before it.
    const std::string before = app->call("import_video", path_argument(source));
    // Kept to recognise the older import at the end of the list below.
    const std::string first_created = text_of(member(parsed(before), "createdAt"));

    // The two clock readings enclose the import, and createdAt must fall between them. A createdAt
    // cut to whole seconds would usually come before `started` and fail.
    const auto started = pellix_core::time::UtcTime::now();
    // invoke gives the outcome beside the JSON, so a rejected command is told apart from a
    // resolved one before the record is read.
    const Answer answer = app->invoke("import_video", path_argument(source));
    const auto ended = pellix_core::time::UtcTime::now();
    ASSERT_EQ(answer.outcome, bridge::ReplyOutcome::Resolve) << answer.json;
    const Node meta = parsed(answer.json);
    const std::string id = *member(meta, "id").as_string();
    const fs::path bundle = *member(meta, "bundlePath").as_string();
    EXPECT_EQ(text_of(member(meta, "title")), R"("Two words")");
    EXPECT_EQ(text_of(member(meta, "kind")), R"("screen")");
    // The folder's name is the title with its blank turned into a hyphen, then the first eight
    // characters of the id: an id starting 3f2c1a9e gives Two-words-3f2c1a9e.pellix.
    EXPECT_EQ(bundle, app->state().recordings_dir() / fmt::format("Two-words-{}.pellix", id.substr(0, 8)));
    // The time of the import, not the file's.
    const auto created = pellix_core::time::UtcTime::parse_rfc3339(*member(meta, "createdAt").as_string());
    ASSERT_TRUE(created);
    EXPECT_LE(started, *created);
    EXPECT_LE(*created, ended);
    const std::uint64_t* duration = member(meta, "durationMs").as_unsigned();
    ASSERT_TRUE(duration);
    // A range, because sound need not end on the 4 s mark: 4 s at 48 kHz is 192000 samples, or
    // 187.5 AAC frames of 1024.
    EXPECT_GE(*duration, 3900U);
    EXPECT_LE(*duration, 4200U);

    // The bundle's movie is named .mov whatever the source was called, yet its packets must be
    // those of the source: copied, not encoded again.
    EXPECT_EQ(stream_hashes(bundle / "recording.mov"), stream_hashes(source));
    // The three bytes a JPEG file starts with; a missing or empty thumbnail fails here too.
    EXPECT_EQ(pellix_testing::file_content(bundle / "thumbnail.jpg").substr(0, 3), "\xff\xd8\xff");
    EXPECT_TRUE(fs::is_directory(bundle / "captions"));
    const Node project = parsed(pellix_testing::file_content(bundle / "project.json"));
    // Compared as one text, so an additional flag or another key order would fail as well. Both
    // audio flags are set because the movie has two audio tracks.
    EXPECT_EQ(text_of(member(project, "tracks")),
        R"({"cursor":false,"keys":false,"microphone":true,"screen":true,"systemAudio":true,"webcam":false})");
    const Node& request = member(project, "request");
    // An import captures nothing, so the request names no source, though it still carries the
    // title and the audio flags.
    EXPECT_EQ(text_of(member(request, "source")), R"({"type":"none"})");
    EXPECT_EQ(text_of(member(request, "systemAudio")), "true");
    EXPECT_EQ(text_of(member(request, "microphone")), "true");
    EXPECT_EQ(text_of(member(request, "title")), R"("Two words")");
    // The key has to be absent; false would not do.
    EXPECT_EQ(project.find("recovered"), nullptr);
    // The manifest's keys are sorted; the record is the same.
    EXPECT_EQ(text_of(member(project, "recording")), text_of(*pellix_core::json::parse_value(answer.json)))
        << "the manifest holds the record";

    const Node listed = parsed(app->call("list_recordings"));
    ASSERT_TRUE(listed.as_array());
    ASSERT_EQ(listed.as_array()->size(), 2U);
    EXPECT_EQ(text_of(listed.as_array()->front()), text_of(meta));
    EXPECT_EQ(text_of(member(listed.as_array()->back(), "createdAt")), first_created);
    EXPECT_NE(member(listed.as_array()->back(), "bundlePath").as_string(), member(meta, "bundlePath").as_string())
        << "the same file imported twice makes two bundles";
    // One change for each import, and no saved recording (nothing is transcribed).
    EXPECT_EQ(app->events(), (std::vector<std::string>{library_changed, library_changed}));
}

// Runs the cases in one application, so the library and the event list grow from case to case. The
// flags are checked twice, in the manifest's tracks and in its request.
TEST(ImportVideo, TheAudioTracksAndTheFileNameDecideTheFlagsAndTitle)
{
    pellix_testing::ScratchFolder sources;
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    struct Case {
        const char* file;
        Audio audio;
        const char* title;
        bool system_audio;
        bool microphone;
    };
    // The title is the file name without its last extension: archive.tar.mp4 gives archive.tar. A
    // leading dot starts no extension, so .mp4 stays whole. A name of blanks trims to nothing and
    // falls back to Imported video.
    const Case cases[] = {
        {"Stereo only.mov", Audio::Stereo, "Stereo only", true, false},
        {"Silent.m4v", Audio::Silent, "Silent", false, false},
        {".mp4", Audio::Silent, ".mp4", false, false},
        {" \t .mp4", Audio::Silent, "Imported video", false, false},
        {"archive.tar.mp4", Audio::Silent, "archive.tar", false, false},
    };
    std::size_t imported = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path source = sources / c.file;
        ASSERT_NO_FATAL_FAILURE(make_movie(source, c.audio));
        const Node meta = parsed(app->call("import_video", path_argument(source)));
        EXPECT_EQ(text_of(member(meta, "title")), json_text(c.title));
        const fs::path bundle = *member(meta, "bundlePath").as_string();
        const Node project = parsed(pellix_testing::file_content(bundle / "project.json"));
        const Node& tracks = member(project, "tracks");
        EXPECT_EQ(text_of(member(tracks, "systemAudio")), c.system_audio ? "true" : "false");
        EXPECT_EQ(text_of(member(tracks, "microphone")), c.microphone ? "true" : "false");
        const Node& request = member(project, "request");
        EXPECT_EQ(text_of(member(request, "systemAudio")), c.system_audio ? "true" : "false");
        EXPECT_EQ(text_of(member(request, "microphone")), c.microphone ? "true" : "false");
        // Counts up before comparing: one event after the first case, five after the last. A
        // second event for one import would show at once.
        EXPECT_EQ(app->events().size(), ++imported);
    }
}

// Bad paths are answered with the path itself, bad contents with one fixed message. Whatever the
// reason, library, recordings folder and events must stay as they were.
TEST(ImportVideo, WhatIsNoMovieIsRefusedAndLeavesNothing)
{
    pellix_testing::ScratchFolder sources;
    // A PNG under a movie's name. ffmpeg treats a still picture as a video stream, so finding such
    // a stream is not enough to accept a file. -f image2 keeps the extension from choosing the MP4
    // writer.
    const fs::path picture = sources / "holiday.mp4";
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", "-f", "image2",
                  "-c:v", "png", picture.string()}),
        "");
    pellix_testing::write_content(sources / "notes.mp4", "just some text, no movie at all\n");
    pellix_testing::write_content(sources / "empty.mov", "");
    const fs::path fifo = sources / "pipe.mp4";
    // Opening a FIFO for reading waits until someone writes. Nobody does here, so an import that
    // opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(sources / "folder.mp4");
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    auto not_found = [](std::string_view path) {
        return fmt::format(R"({{"message":{}}})", json_text(fmt::format("not found: {}", path)));
    };
    struct Case {
        const char* name;
        std::string path;
        std::string answer;
    };
    // The NUL is added as a counted string, because a C string literal would end there and lose
    // b.mp4.
    const std::string with_nul = (sources / "a").string() + std::string(1, '\0') + "b.mp4";
    // An empty path is a path that is not found; it does not bring up the dialog as a missing one
    // does.
    const Case cases[] = {
        {"a NUL byte", with_nul, R"({"message":"invalid input: bad path"})"},
        {"a relative path", "Two words.mp4", not_found("Two words.mp4")},
        {"a missing file", (sources / "gone.mp4").string(), not_found((sources / "gone.mp4").string())},
        {"a folder", (sources / "folder.mp4").string(), not_found((sources / "folder.mp4").string())},
        {"a FIFO, never opened", fifo.string(), not_found(fifo.string())},
        {"a device", "/dev/zero", not_found("/dev/zero")},
        {"an empty path", "", not_found("")},
        {"a picture renamed", picture.string(), unreadable},
        {"a text file", (sources / "notes.mp4").string(), unreadable},
        {"an empty file", (sources / "empty.mov").string(), unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot before = app->snapshot();
        EXPECT_EQ(app->call("import_video", path_argument(c.path)), c.answer);
        EXPECT_EQ(app->snapshot(), before);
        // With an error code the iterator of a folder that does not exist is the end iterator. The
        // distance is then 0, so a recordings folder not yet made also counts as empty.
        std::error_code ignored;
        EXPECT_EQ(std::distance(fs::directory_iterator(app->state().recordings_dir(), ignored), fs::directory_iterator()), 0)
            << "no bundle is left";
    }
    EXPECT_TRUE(app->events().empty());
}

// The bundle is written first and the record goes in last. When that last step fails, the copied
// movie stays on disk and the log gives its path, since the list does not show it.
TEST(ImportVideo, AFailureAfterTheCopyKeepsTheBundleAndSaysWhereInTheLog)
{
    pellix_testing::ScratchFolder sources;
    const fs::path source = sources / "Kept.mp4";
    ASSERT_NO_FATAL_FAILURE(make_movie(source, Audio::Stereo));
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    auto capture = std::make_shared<pellix_core::log::CaptureSink>();
    // In place before the import, so its log records reach `capture`, which is read after the
    // call.
    pellix_core::log::ScopedSink sink(capture);

    // Another process holding the library's write lock past the busy timeout: the record cannot go in.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((app->data_dir() / "library.sqlite").c_str(), &other), SQLITE_OK);
    // Declared after `app`, so this connection is closed before the application goes, also when an
    // assertion ends the test early.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> held(other, &sqlite3_close);
    // An exclusive transaction takes the lock at once, not at the first write, so the import meets
    // it whenever it reaches the database.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string answer = app->call("import_video", path_argument(source));
    // Given back before the list is read: outside WAL mode an exclusive lock keeps readers out as
    // well.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_TRUE(answer.starts_with(R"({"message":"storage error: )")) << answer;
    EXPECT_EQ(app->call("list_recordings"), "[]");
    EXPECT_TRUE(app->events().empty());
    std::vector<fs::path> bundles;
    for (const auto& entry : fs::directory_iterator(app->state().recordings_dir()))
        bundles.push_back(entry.path());
    ASSERT_EQ(bundles.size(), 1U);
    EXPECT_TRUE(bundles[0].filename().string().starts_with("Kept-"));
    // These three files show that the bundle was complete before the record was tried.
    for (const char* file : {"recording.mov", "thumbnail.jpg", "project.json"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::is_regular_file(bundles[0] / file));
    }
    // Stays empty when no matching record was logged, and an empty optional equals no path, so a
    // missing log line fails the comparison.
    std::optional<std::string> logged_path;
    for (const auto& record : capture->records())
        if (record.target == "pellix_capture::import" && record.message == "imported video left unlisted")
            for (const auto& field : record.fields)
                if (field.key == "path")
                    logged_path = field.value;
    EXPECT_EQ(logged_path, bundles[0].string());
}

// Answers every choice with the path it was given, at once, and keeps the choices it was asked.
class ScriptedDialog final : public commands::dialogs::FileDialog {
public:
    explicit ScriptedDialog(std::optional<fs::path> answer)
        : m_answer(std::move(answer))
    {
    }

    // The method is const in the interface, hence the mutable lock and list. The choice is stored
    // before the answer goes out, so whoever sees the reply also finds it in asked().
    void choose(commands::dialogs::FileChoice choice, Chosen chosen) const override
    {
        {
            std::lock_guard held(m_lock);
            m_asked.push_back(std::move(choice));
        }
        // Called after the lock is released: a callback that came back to this dialog would
        // otherwise wait on a mutex its own thread holds. An empty answer stands for a cancel.
        chosen(m_answer);
    }

    std::vector<commands::dialogs::FileChoice> asked() const
    {
        std::lock_guard held(m_lock);
        // The copy is made under the lock, so the caller can read it while more choices come in.
        return m_asked;
    }

private:
    // Set once by the constructor and not changed later, so choose() reads it without the lock.
    std::optional<fs::path> m_answer;
    mutable std::mutex m_lock;
    mutable std::vector<commands::dialogs::FileChoice> m_asked; // guarded by m_lock
};

// A missing path and a null path must both ask, which the count of two choices proves. A cancel
// answers null, not an error, and changes nothing.
TEST(ImportVideo, WithoutAPathTheDialogAsksForAMovieAndACancelMakesNothing)
{
    // The test keeps its own share of the dialog, to ask it afterwards what it was asked.
    auto cancelling = std::make_shared<ScriptedDialog>(std::nullopt);
    CommandAppOptions options;
    options.file_dialog = cancelling;
    auto app = CommandApp::start(std::move(options));
    ASSERT_TRUE(app);
    const Snapshot before = app->snapshot();
    EXPECT_EQ(app->call("import_video", "{}"), "null");
    EXPECT_EQ(app->call("import_video", R"({"path":null})"), "null");
    EXPECT_EQ(app->snapshot(), before);
    EXPECT_TRUE(app->events().empty());
    const auto asked = cancelling->asked();
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[0].title, "Import a video");
    ASSERT_EQ(asked[0].filters.size(), 1U);
    EXPECT_EQ(asked[0].filters[0].name, "Video");
    // Extensions without dot or star; any_case_pattern, tested below, makes patterns of that form.
    EXPECT_EQ(asked[0].filters[0].extensions, (std::vector<std::string>{"mp4", "mov", "m4v"}));
}

TEST(ImportVideo, AMoviePickedInTheDialogIsImported)
{
    pellix_testing::ScratchFolder sources;
    // The upper-case extension must be accepted and dropped from the title like a lower-case one.
    const fs::path source = sources / "Picked take.MOV";
    ASSERT_NO_FATAL_FAILURE(make_movie(source, Audio::Silent));
    CommandAppOptions options;
    options.file_dialog = std::make_shared<ScriptedDialog>(source);
    auto app = CommandApp::start(std::move(options));
    ASSERT_TRUE(app);
    const Node meta = parsed(app->call("import_video"));
    EXPECT_EQ(text_of(member(meta, "title")), R"("Picked take")");
    EXPECT_EQ(app->events(), std::vector<std::string>{library_changed});
}

TEST(FileDialogPatterns, AnExtensionInAnyCase)
{
    // A letter becomes a class of its two cases, while digits and dots stand as they are: m, p, 4
    // gives [mM][pP]4.
    EXPECT_EQ(commands::dialogs::any_case_pattern("mp4"), "*.[mM][pP]4");
    EXPECT_EQ(commands::dialogs::any_case_pattern("m4v"), "*.[mM]4[vV]");
    EXPECT_EQ(commands::dialogs::any_case_pattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
    // Characters with a meaning in patterns are put in a class of their own to be taken literally:
    // * gives [*], [ gives [[] and ] gives []], where a bracket right after the opening one is an
    // ordinary character.
    EXPECT_EQ(commands::dialogs::any_case_pattern("a*[b]"), "*.[aA][*][[][bB][]]");
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
