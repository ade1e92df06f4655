// Opening and saving the editor document through the router of a set-up application:
// load_editor and save_editor on recordings of its real library.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/editor/editor_recordings.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
using pellix_core::json::Node;

// The start look as the editor's first document of a recording must carry it, written out by hand.
constexpr std::string_view built_in_style =
    R"({"aspect":"auto","background":{"type":"gradient","from":"#6366f1","to":"#ec4899","angle":135.0},)"
    R"("padding":0.08,"cornerRadius":0.012,"shadow":0.6,"shadowAngle":90.0,"shadowDistance":0.25,)"
    R"("shadowSoftness":0.2,"inset":0.0,"insetColor":"#ffffff","deviceFrame":false,)"
    R"("crop":{"x":0.0,"y":0.0,"w":1.0,"h":1.0},)"
    R"("cursor":{"visible":true,"size":1.5,"smoothing":0.6,"hideWhenIdle":true,"clickEffect":true,)"
    R"("motionBlur":true,"loopPosition":false,"clickSound":false,"look":"macos"},)"
    R"("camera":{"visible":true,"shape":"circle","size":0.22,"position":"bottomRight","mirror":true,)"
    R"("shrinkOnZoom":true,"avoidCursor":true,"layout":"overlay","hideWhenSilent":false,)"
    R"("removeBackground":false,"followFace":false,"brightness":0.0,"contrast":0.0,"saturation":0.0,)"
    R"("warmth":0.0,"sharpen":0.0},"keys":{"visible":true,"size":1.0,"position":"bottom"},)"
    R"("captions":{"look":"pill","size":1.0,"position":"bottom","highlightWords":false}})";

// The audio settings the first test expects in the project load_editor makes by itself. Replies
// are compared as text, so the spelling counts: `1` in place of `1.0` would not match.
constexpr std::string_view default_audio = R"({"systemVolume":1.0,"micVolume":1.0,"normalize":true,)"
                                           R"("reduceNoise":false,"echoCancellation":false,"music":null,"voiceMode":false})";

// The member `key` of a JSON object's text, as compact text; "<missing>" when it has none.
std::string member(std::string_view reply, std::string_view key)
{
    // The text is parsed and the member written out again, so expectations are compared with
    // compact JSON. An unreadable text or an absent member gives a marker that is not JSON itself,
    // so a comparison fails with a readable word and no null pointer is followed.
    auto tree = pellix_core::json::parse(reply);
    if (!tree)
        return "<not JSON>";
    const Node* found = tree->find(key);
    return found ? *pellix_core::json::to_text(*found) : std::string("<missing>");
}

// An error reply has no `project`, so this gives "<missing>". Passing that on to `member` gives
// "<not JSON>", so a nested check on a failed call still fails plainly.
std::string project_of(std::string_view state) { return member(state, "project"); }

std::string file_text(const fs::path& path)
{
    // Binary mode keeps the bytes as stored, which the indentation test depends on. A file that
    // cannot be opened reads as an empty string and raises no failure here.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A project document as the page sends it, with the segments given and the rest the start look.
std::string project_with(std::string_view segments, std::string_view version = "1")
{
    // The template's own braces are doubled for fmt, while the style goes in as an argument and
    // keeps its single ones. `audio` and `masks` are left out on purpose of the shape: the
    // commands take such a document, and `masks` comes back as `[]`.
    return fmt::format(R"({{"version":{},"style":{},"zoom":{{"auto":false,"defaultScale":2.0,"regions":[]}},)"
                       R"("segments":{}}})",
        version, built_in_style, segments);
}

class EditorDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts an application of its own, so recordings and settings do not carry
        // over. A fatal failure in SetUp keeps GoogleTest from running the test body, which is why
        // the tests use `m_app` without a null check.
        m_app = CommandApp::start();
        ASSERT_TRUE(m_app);
    }

    std::unique_ptr<CommandApp> m_app;
};

// With no editor.json the project is built from the recording: one segment over the full 10,000 ms
// and zoom regions taken from the clicks. The whole reply is compared, so a missing, added or
// reordered member fails.
TEST_F(EditorDocument, ARecordingWithoutADocumentOpensWithTheDefaultProjectAndWritesNothing)
{
    const EditorRecording take = add_editor_recording(*m_app, 10'000);
    take.write("cursor.jsonl", cursor_lines(8'000, {5'000, 6'000}));
    take.write("keys.jsonl", key_lines({1'200, 2'400}));

    const std::string state = m_app->call("load_editor", take.id_args());
    // Both clicks fall into one zoom region. It starts 400 ms before the first (5000 - 400 = 4600)
    // and ends 1,800 ms after the last (6000 + 1800 = 7800).
    const std::string expected_project =
        fmt::format(R"({{"version":1,"style":{},"zoom":{{"auto":true,"defaultScale":2.0,"regions":[)"
                    R"({{"startMs":4600,"endMs":7800,"scale":2.0,"focus":{{"type":"cursor"}},"loupe":false}}]}},)"
                    R"("segments":[{{"startMs":0,"endMs":10000,"speed":1.0}}],"audio":{},"masks":[]}})",
            built_in_style, default_audio);
    EXPECT_EQ(state, fmt::format(R"({{"recording":{},"project":{},"hasCursor":true,"hasWebcam":false,)"
                                 R"("hasCameraCutout":false,"hasKeys":true,"audioTracks":[],"clicks":[5000,6000]}})",
                         *take.meta.serialize(), expected_project));
    // Opening must not save the default project as a side effect. The temporary name is checked as
    // well, so a half-done save would also show.
    EXPECT_FALSE(fs::exists(take.file("editor.json")));
    EXPECT_FALSE(fs::exists(take.file("editor.json.tmp")));
}

TEST_F(EditorDocument, TheSettingsDefaultStyleIsCopiedIntoTheDefaultProject)
{
    const EditorRecording take = add_editor_recording(*m_app, 10'000);
    std::string style(built_in_style);
    // 14 is the length of `"padding":0.08`, so exactly that pair is swapped. The padding then
    // differs from the built-in look, and the last check cannot pass on the built-in style.
    style.replace(style.find(R"("padding":0.08)"), 14, R"("padding":0.21)");
    std::string settings = m_app->call("get_settings");
    const std::string unset = R"("defaultStyle":null)";
    // The test has to stop here if the text is not found, because `replace` at npos throws
    // std::out_of_range.
    ASSERT_NE(settings.find(unset), std::string::npos) << settings;
    settings.replace(settings.find(unset), unset.size(), fmt::format(R"("defaultStyle":{})", style));
    const std::string updated = fmt::format(R"({{"settings":{}}})", settings);
    const std::string saved = m_app->call("update_settings", updated);
    // Confirms that the setting was taken before a recording is opened, so a mismatch further down
    // points at load_editor and not at update_settings.
    ASSERT_EQ(member(saved, "defaultStyle"), style) << saved;

    const std::string state = m_app->call("load_editor", take.id_args());
    EXPECT_EQ(member(project_of(state), "style"), style);
}

struct LoadCase {
    std::string name;
    // Puts files into a fresh bundle before load_editor is called. An assertion inside it leaves
    // the lambda but not the test, so the checks of that case still run.
    std::function<void(const EditorRecording&)> prepare;
    // Members of the reply, or of its project when the key starts with "project.".
    std::vector<std::pair<std::string, std::string>> members;
};

TEST_F(EditorDocument, LoadEditorReportsWhatTheBundleHolds)
{
    // Without cursor data the default project has `auto` false and no regions, whereas the clicks
    // of the first test gave `auto` true. A cursor file that exists but is empty counts as no
    // cursor, and key events without text count as no keys.
    const std::vector<LoadCase> cases{
        {"no cursor data", [](const EditorRecording&) {},
            {{"hasCursor", "false"}, {"clicks", "[]"}, {"project.zoom", R"({"auto":false,"defaultScale":2.0,"regions":[]})"},
                {"hasKeys", "false"}, {"hasWebcam", "false"}, {"hasCameraCutout", "false"}}},
        {"an empty cursor track", [](const EditorRecording& take) { take.write("cursor.jsonl", ""); },
            {{"hasCursor", "false"}, {"clicks", "[]"}}},
        {"keys without text",
            [](const EditorRecording& take) { take.write("keys.jsonl", key_lines({100, 200, 300}, false)); },
            {{"hasKeys", "false"}}},
        {"camera movies",
            [](const EditorRecording& take) {
                // Empty files are enough here: the two camera flags are expected to be true
                // although neither movie has content.
                take.write("webcam.mov", "");
                take.write("webcam-cutout.mov", "");
            },
            {{"hasWebcam", "true"}, {"hasCameraCutout", "true"}}},
        {"only the camera movie", [](const EditorRecording& take) { take.write("webcam.mov", ""); },
            {{"hasWebcam", "true"}, {"hasCameraCutout", "false"}}},
        {"system audio and a microphone",
            [](const EditorRecording& take) {
                ASSERT_EQ(pellix_testing::make_system_and_microphone_movie(take.file("recording.mov")), "");
            },
            {{"audioTracks", R"(["system","microphone"])"}}},
        {"a movie that cannot be read",
            [](const EditorRecording& take) { take.write("recording.mov", "not a movie at all"); },
            {{"audioTracks", "[]"}}},
        {"a stored document, normalised",
            [](const EditorRecording& take) {
                // Three values are brought into range on opening: version 3 becomes 1, the end
                // 99999 is cut to the recording's 10000, and speed 40 drops to 16.
                take.write("editor.json", project_with(R"([{"startMs":0,"endMs":99999,"speed":40}])", "3"));
            },
            {{"project.version", "1"}, {"project.segments", R"([{"startMs":0,"endMs":10000,"speed":16.0}])"},
                {"project.masks", "[]"}}},
    };
    for (const LoadCase& one : cases) {
        SCOPED_TRACE(one.name);
        const EditorRecording take = add_editor_recording(*m_app, 10'000);
        one.prepare(take);
        const std::string state = m_app->call("load_editor", take.id_args());
        // An error reply has no `recording`, so a failed call ends the test here and shows the
        // reply, before the member checks add their own failures.
        ASSERT_EQ(member(state, "recording"), *take.meta.serialize()) << state;
        for (const auto& [key, value] : one.members) {
            if (key.starts_with("project."))
                EXPECT_EQ(member(project_of(state), key.substr(8)), value) << key;
            else
                EXPECT_EQ(member(state, key), value) << key;
        }
    }
}

// A missing document is replaced by a default, but one that is present and unusable is an error
// and must not be hidden by that default.
TEST_F(EditorDocument, LoadEditorFailsOnWhatItCannotOpen)
{
    struct FailCase {
        std::string name;
        std::function<void(const EditorRecording&)> prepare;
        std::string message_start;
    };
    // The messages are compared by their start, as the rest comes from the parser or the system.
    // `{"version":1}` is valid JSON and fails later than the empty text does, on the first member
    // it lacks.
    const std::vector<FailCase> cases{
        {"an empty document", [](const EditorRecording& take) { take.write("editor.json", ""); },
            R"({"message":"serialization error: )"},
        {"not a project", [](const EditorRecording& take) { take.write("editor.json", R"({"version":1})"); },
            R"({"message":"serialization error: missing field `style`)"},
        {"a folder in the document's place",
            [](const EditorRecording& take) { fs::create_directory(take.file("editor.json")); },
            R"({"message":"I/O error: )"},
    };
    for (const FailCase& one : cases) {
        SCOPED_TRACE(one.name);
        const EditorRecording take = add_editor_recording(*m_app, 10'000);
        one.prepare(take);
        const std::string reply = m_app->call("load_editor", take.id_args());
        EXPECT_TRUE(reply.starts_with(one.message_start)) << reply;
    }

    // A well-formed id without a record, so the call gets past the argument check and fails in the
    // lookup.
    const std::string unknown = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
    EXPECT_EQ(m_app->call("load_editor", fmt::format(R"({{"id":"{}"}})", unknown)),
        fmt::format(R"({{"message":"not found: recording {}"}})", unknown));
    const EditorRecording untrusted = add_untrusted_recording(*m_app);
    EXPECT_EQ(m_app->call("load_editor", untrusted.id_args()), R"({"message":"invalid input: invalid path"})");
    // A malformed id is refused while the arguments are read. That error is a bare JSON string,
    // which is why the expected start is a quote and not `{"message":`.
    const std::string not_an_id = m_app->call("load_editor", R"({"id":"take-1"})");
    EXPECT_TRUE(not_an_id.starts_with(R"("invalid args `id` for command `load_editor`: )")) << not_an_id;
}

struct SaveCase {
    std::string name;
    std::string segments;
    // Put into the document as raw JSON text, so "7" becomes the number 7.
    std::string version;
    std::string stored_segments;
};

TEST_F(EditorDocument, SaveEditorStoresAndAnswersTheNormalisedDocument)
{
    // Segments of 49 ms and 20 ms are both dropped, and as none is left the whole recording comes
    // back as one segment. Speeds are held between 0.25 and 16: -2 becomes 0.25 and 20 becomes
    // 16.0. The end 12000 is cut to 10000, while the gap from 3000 to 5000 stays.
    const std::vector<SaveCase> cases{
        {"version 7", R"([{"startMs":0,"endMs":4000,"speed":1.0}])", "7", R"([{"startMs":0,"endMs":4000,"speed":1.0}])"},
        {"every segment under 50 ms", R"([{"startMs":100,"endMs":149,"speed":2.0},{"startMs":900,"endMs":920,"speed":1.0}])",
            "1", R"([{"startMs":0,"endMs":10000,"speed":1.0}])"},
        {"speeds out of range",
            R"([{"startMs":0,"endMs":3000,"speed":-2},{"startMs":5000,"endMs":12000,"speed":20}])", "1",
            R"([{"startMs":0,"endMs":3000,"speed":0.25},{"startMs":5000,"endMs":10000,"speed":16.0}])"},
    };
    for (const SaveCase& one : cases) {
        SCOPED_TRACE(one.name);
        const EditorRecording take = add_editor_recording(*m_app, 10'000);
        const std::string reply =
            m_app->call("save_editor", take.id_args(fmt::format(R"(,"project":{})", project_with(one.segments, one.version))));
        EXPECT_EQ(member(reply, "version"), "1") << reply;
        EXPECT_EQ(member(reply, "segments"), one.stored_segments);
        const std::string stored = file_text(take.file("editor.json"));
        // The file holds the same document, indented.
        auto stored_tree = pellix_core::json::parse(stored);
        ASSERT_TRUE(stored_tree) << stored;
        // Writing the parsed file as compact text must give the reply byte for byte, so file and
        // answer agree in member order and number spelling too.
        EXPECT_EQ(*pellix_core::json::to_text(*stored_tree), reply);
        // And the editor opens it as it was answered.
        EXPECT_EQ(project_of(m_app->call("load_editor", take.id_args())), reply);
    }
}

TEST_F(EditorDocument, TheStoredDocumentIsIndentedTwoSpacesAMemberALine)
{
    const EditorRecording take = add_editor_recording(*m_app, 10'000);
    // An empty segment list is also filled with the whole recording, which is why the file is
    // expected to hold a segment from 0 to 10000.
    m_app->call("save_editor", take.id_args(fmt::format(R"(,"project":{})", project_with("[]"))));
    const std::string stored = file_text(take.file("editor.json"));
    EXPECT_TRUE(stored.starts_with("{\n  \"version\": 1,\n  \"style\": {\n    \"aspect\": \"auto\",\n")) << stored;
    EXPECT_NE(stored.find("\n  \"zoom\": {\n    \"auto\": false,\n    \"defaultScale\": 2.0,\n    \"regions\": []\n  },"),
        std::string::npos)
        << stored;
    EXPECT_NE(stored.find("\n  \"segments\": [\n    {\n      \"startMs\": 0,\n      \"endMs\": 10000,\n"), std::string::npos)
        << stored;
    // `masks` is the last member, and no newline follows the closing brace.
    EXPECT_TRUE(stored.ends_with("\n  \"masks\": []\n}")) << stored;
}

TEST_F(EditorDocument, AFailedSaveLeavesTheStoredDocumentAsItWas)
{
    const std::string document = project_with(R"([{"startMs":0,"endMs":4000,"speed":1.0}])");
    const std::string args_tail = fmt::format(R"(,"project":{})", document);

    // Unknown: nothing made anywhere.
    const std::string unknown = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
    // Taken before the call and compared after it, so a save for an unknown id that leaves a trace
    // in the snapshot fails.
    const auto before = m_app->snapshot();
    EXPECT_EQ(m_app->call("save_editor", fmt::format(R"({{"id":"{}"{}}})", unknown, args_tail)),
        fmt::format(R"({{"message":"not found: recording {}"}})", unknown));
    EXPECT_EQ(m_app->snapshot(), before);

    // A folder where the temporary file goes: the old document stays.
    const EditorRecording take = add_editor_recording(*m_app, 10'000);
    take.write("editor.json", "{\"old\":true}");
    // A folder cannot be opened as a file for writing, so the save fails before it reaches
    // editor.json.
    fs::create_directory(take.file("editor.json.tmp"));
    const std::string blocked = m_app->call("save_editor", take.id_args(args_tail));
    EXPECT_TRUE(blocked.starts_with(R"({"message":"I/O error: )")) << blocked;
    EXPECT_EQ(file_text(take.file("editor.json")), "{\"old\":true}");

    // Malformed documents and ids are argument errors, with nothing read or written.
    const std::vector<std::pair<std::string, std::string>> malformed{
        {"project", R"(,"project":{"version":1})"},
        {"project", fmt::format(R"(,"project":{})", project_with(R"([{"startMs":0,"endMs":4000}])"))},
        {"project", fmt::format(R"(,"project":{})", project_with(R"([{"startMs":1.5,"endMs":4000,"speed":1}])"))},
    };
    for (const auto& [key, tail] : malformed) {
        const std::string reply = m_app->call("save_editor", take.id_args(tail));
        EXPECT_TRUE(reply.starts_with(fmt::format(R"("invalid args `{}` for command `save_editor`: )", key))) << reply;
        EXPECT_EQ(file_text(take.file("editor.json")), "{\"old\":true}");
    }

    // A folder in the document's own place: the rename fails and the folder stays as it was.
    const EditorRecording occupied = add_editor_recording(*m_app, 10'000);
    fs::create_directory(occupied.file("editor.json"));
    // The file inside makes it visible if a save were to clear the folder to make room for the
    // document.
    occupied.write("editor.json/inside", "kept");
    const std::string refused = m_app->call("save_editor", occupied.id_args(args_tail));
    EXPECT_TRUE(refused.starts_with(R"({"message":"I/O error: )")) << refused;
    EXPECT_EQ(file_text(occupied.file("editor.json/inside")), "kept");

    // A bundle that is gone is not made again.
    const EditorRecording gone = add_editor_recording(*m_app, 10'000);
    // The library still has the record, so the lookup succeeds and the failure comes from the
    // disk. Creating missing parent folders in the save would break this rule.
    fs::remove_all(gone.bundle);
    const std::string missing = m_app->call("save_editor", gone.id_args(args_tail));
    EXPECT_TRUE(missing.starts_with(R"({"message":"I/O error: )")) << missing;
    EXPECT_FALSE(fs::exists(gone.bundle));

    const EditorRecording untrusted = add_untrusted_recording(*m_app);
    EXPECT_EQ(m_app->call("save_editor", untrusted.id_args(args_tail)), R"({"message":"invalid input: invalid path"})");
    EXPECT_FALSE(fs::exists(untrusted.file("editor.json")));
}

TEST_F(EditorDocument, EveryEditorCommandLooksTheRecordUpAndChecksItsBundleFirst)
{
    const std::string segments = R"("segments":[{"startMs":0,"endMs":4000,"speed":1}])";
    // The tails are complete, valid arguments for each command. With a bad one the argument error
    // would come first and the lookup would not be reached.
    const std::vector<std::pair<std::string, std::string>> commands{
        {"load_editor", ""},
        {"save_editor", fmt::format(R"(,"project":{})", project_with("[]"))},
        {"preview_plan", fmt::format(R"(,"project":{})", project_with("[]"))},
        {"auto_zoom_regions", R"(,"scale":2)"},
        {"speed_up_typing", fmt::format(R"(,{},"speed":4)", segments)},
        {"remove_silences", fmt::format(R"(,{},"minMs":500)", segments)},
        {"speech_spans", ""},
    };
    const std::string unknown = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
    const EditorRecording untrusted = add_untrusted_recording(*m_app);
    // Everything a command could read, so that only the check stands in the way.
    untrusted.write("cursor.jsonl", cursor_lines(1'000, {500}));
    untrusted.write("keys.jsonl", key_lines({100}));
    ASSERT_EQ(pellix_testing::make_system_and_microphone_movie(untrusted.file("recording.mov")), "");
    // Taken after the files are in place, so a difference at the end can come only from the calls
    // in the loop.
    const auto before = m_app->snapshot();
    for (const auto& [command, tail] : commands) {
        SCOPED_TRACE(command);
        // Each tail brings its own leading comma, so an empty one still leaves a valid object with
        // just the id.
        EXPECT_EQ(m_app->call(command, fmt::format(R"({{"id":"{}"{}}})", unknown, tail)),
            fmt::format(R"({{"message":"not found: recording {}"}})", unknown));
        EXPECT_EQ(m_app->call(command, untrusted.id_args(tail)), R"({"message":"invalid input: invalid path"})");
    }
    EXPECT_EQ(m_app->snapshot(), before);
    EXPECT_FALSE(fs::exists(untrusted.file("editor.json")));
    EXPECT_FALSE(fs::exists(untrusted.file("mic-levels.json")));
    // A refused command must not announce anything either, so an event sent before the checks
    // would fail here.
    EXPECT_TRUE(m_app->events().empty());
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
