// Opening a recording for the editor, over a real library, bundle and media module.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pellix_render/service/render_service.hpp"
#include "pellix_render/zoom/default_project.hpp"
#include "pellix_testing/fixture_bundle.hpp"

namespace pellix_render::service {
namespace {

namespace domain = pellix_core::domain::editor;
using pellix_core::ErrorKind;

// Presses at 5000 and 6000 (one burst: a region 4600..7800 at scale 2), the last event pressed.
constexpr const char* cursor_lines = "{\"t\":0,\"x\":0.10000,\"y\":0.20000,\"b\":0,\"c\":\"arrow\"}\n"
                                     "{\"t\":5000,\"x\":0.50000,\"y\":0.50000,\"b\":1,\"c\":\"pointer\"}\n"
                                     "{\"t\":5100,\"x\":0.50000,\"y\":0.50000,\"b\":0,\"c\":\"pointer\"}\n"
                                     "{\"t\":6000,\"x\":0.60000,\"y\":0.40000,\"b\":1,\"c\":\"ibeam\"}\n";
// One press without a text and one with, so the parsed track has two times but a single press.
constexpr const char* keys_lines = "{\"k\":\"\",\"t\":1200}\n{\"k\":\"Ctrl+S\",\"t\":2400}\n";

// Replaces the first occurrence. `from` has to occur in the text: otherwise find gives npos and
// replace throws std::out_of_range, so a pattern that no longer matches fails the test instead of
// passing unnoticed.
std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The path is relative, so the tests have to run from the folder that holds tests/data.
std::string golden(const std::string& name)
{
    return pellix_testing::file_content(std::filesystem::path("tests/data") / name);
}

// GoogleTest makes a new fixture object for each test, and with it a new bundle member. Within one
// test the files stay until they are removed or overwritten, so the loops over cases have to clear
// up between cases.
class EditorState : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a bundle that was not set up.
    void SetUp() override { ASSERT_TRUE(m_bundle.ready()); }

    std::shared_ptr<RenderService> new_service() const
    {
        return RenderService::create(m_bundle.library(), pellix_macos_bridge::ffi::BridgeApi::linked());
    }

    // Each call goes through a new service with empty caches, so it sees the track files as they
    // are now. A test about caching has to hold on to one service instead.
    pellix_core::Result<domain::EditorState> open() const { return new_service()->editor_state(m_bundle.id(), {}); }

    // A stored document of this recording that is already in range.
    static domain::EditorProject stored_project()
    {
        domain::EditorProject project;
        project.style = domain::start_look();
        project.zoom.default_scale = 2;
        project.segments = {{0, 4000, 1}, {6000, 10'000, 2}};
        return project;
    }

    // Writes straight into the bundle and not through the service, so a test can store values that
    // are out of range and watch them being normalised on reading.
    void store(const domain::EditorProject& project) const
    {
        m_bundle.write("editor.json", *project.serialize(pellix_core::json::Layout::Pretty));
    }

    pellix_testing::FixtureBundle m_bundle;
};

// The reply contains the path of the bundle, which belongs to this fixture, so it is swapped for a
// fixed mark before the comparison with the golden file.
TEST_F(EditorState, AFullBundleWithoutADocumentOpensWithTheDefaultDocument)
{
    m_bundle.write("cursor.jsonl", cursor_lines);
    m_bundle.write("keys.jsonl", keys_lines);
    ASSERT_EQ(m_bundle.make_screen_movie(), "");
    // An empty file will do, as the webcam flag follows from the file being there.
    m_bundle.write("webcam.mov", "");

    const auto state = open();
    ASSERT_TRUE(state.has_value()) << state.error().display();
    const auto text = state->serialize();
    ASSERT_TRUE(text.has_value());
    // The golden file ends with a line feed; the reply does not.
    EXPECT_EQ(replaced(*text, m_bundle.bundle().string(), "@BUNDLE@") + "\n", golden("editor_state.json"));
    // Opening builds the default document in memory and must not store it.
    EXPECT_FALSE(std::filesystem::exists(m_bundle.file("editor.json")));
}

TEST_F(EditorState, WithoutCursorSamplesThereIsNoAutomaticZoom)
{
    struct Case {
        const char* name;
        std::optional<std::string> cursor;
    };
    // The first case has no track at all, while the other two have a file that yields no samples.
    // All three must look the same to the editor, although default_project would turn automatic
    // zoom on for samples that are present but empty.
    const Case cases[] = {
        {"no cursor.jsonl", std::nullopt},
        {"an empty cursor.jsonl", ""},
        {"only unreadable lines", "{\"t\":5000}\nnot json\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before wrote, so that the first case really has no file.
        m_bundle.remove("cursor.jsonl");
        if (c.cursor)
            m_bundle.write("cursor.jsonl", *c.cursor);
        const auto state = open();
        ASSERT_TRUE(state.has_value()) << state.error().display();
        EXPECT_FALSE(state->has_cursor);
        EXPECT_FALSE(state->project.zoom.automatic);
        EXPECT_TRUE(state->project.zoom.regions.empty());
        EXPECT_TRUE(state->clicks.empty());
        // The fixture's recording lasts 10000 ms, and the default document covers it with one
        // segment.
        EXPECT_EQ(state->project.segments, (std::vector<domain::ClipSegment>{{0, 10'000, 1}}));
    }
}

// No editor.json is stored here, so the defaults reach a newly built document. A given style
// replaces the start look as a whole, not field by field.
TEST_F(EditorState, TheDefaultsGiveTheStyleAndTheMix)
{
    domain::ProjectDefaults defaults;
    defaults.style = domain::Style{};
    defaults.style->padding = 0.25;
    defaults.audio.echo_cancellation = true;
    const auto state = new_service()->editor_state(m_bundle.id(), defaults);
    ASSERT_TRUE(state.has_value()) << state.error().display();
    EXPECT_EQ(state->project.style, *defaults.style);
    EXPECT_EQ(state->project.audio, defaults.audio);
}

TEST_F(EditorState, AStoredDocumentIsReadOnEveryCallAndNormalised)
{
    m_bundle.write("cursor.jsonl", cursor_lines);
    domain::EditorProject project = stored_project();
    // Capped to the 10000 ms of the recording this leaves 9980..10000, which is under the 50 ms
    // minimum, so the segment is dropped and the expected document has just the first two.
    project.segments.push_back({9980, 12'000, 1});
    project.style.padding = 0.5;
    store(project);
    const auto service = new_service();
    const auto first = service->editor_state(m_bundle.id(), {});
    ASSERT_TRUE(first.has_value()) << first.error().display();
    domain::EditorProject expected = stored_project();
    // The stored padding of 0.5 is brought down to its upper bound.
    expected.style.padding = 0.3;
    EXPECT_EQ(first->project, expected);
    // The clicks in cursor.jsonl do not switch automatic zoom on in a stored document.
    EXPECT_FALSE(first->project.zoom.automatic);

    // The document is read again; the tracks come from the caches.
    m_bundle.remove("cursor.jsonl");
    domain::EditorProject changed = stored_project();
    // The only segment is shorter than 50 ms; with nothing left, one segment over the whole
    // recording takes its place.
    changed.segments = {{0, 30, 1}};
    store(changed);
    const auto second = service->editor_state(m_bundle.id(), {});
    ASSERT_TRUE(second.has_value()) << second.error().display();
    EXPECT_EQ(second->project.segments, (std::vector<domain::ClipSegment>{{0, 10'000, 1}}));
    EXPECT_TRUE(second->has_cursor);
    // The file was removed above, so these times can come only from the cache of the service that
    // both calls share.
    EXPECT_EQ(second->clicks, (std::vector<std::uint32_t>{5000, 6000}));
}

TEST_F(EditorState, DocumentsThatAreNotEditorDocumentsFailWithWhereReadingStopped)
{
    // The document is on one line, so columns count from its first character. The positions name
    // the last character read: in {"version":1,"version":2 the second key ends at column 22, and
    // in {"version":"1" the string ends at column 14. For a missing field it is the closing brace,
    // column 2 in {}.
    const std::string valid = *stored_project().serialize();
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"an empty object", "{}", "serialization error: missing field `version` at line 1 column 2"},
        {"on its second line", "\n  {\"version\": 1}", "serialization error: missing field `style` at line 2 column 16"},
        {"a repeated key", replaced(valid, "{\"version\":1,", "{\"version\":1,\"version\":2,"),
            "serialization error: duplicate field `version` at line 1 column 22"},
        {"a repeated nested key", replaced(valid, "\"zoom\":{", "\"zoom\":{\"auto\":true,"),
            "serialization error: duplicate field `auto` at line 1 column"},
        {"text after it", "{} x",
            "serialization error: parse error at line 1, column 4: syntax error while parsing value - invalid "
            "literal; last read: '{} x'; expected end of input at line 1 column 4"},
        {"an empty file", "",
            "serialization error: parse error at line 1, column 1: syntax error while parsing value - unexpected end "
            "of input; expected '[', '{', or a literal at line 1 column 1"},
        {"not an object", "[]", "serialization error: invalid length 0, expected struct EditorProject with 6 elements"},
        {"a number", "1", "serialization error: invalid type: integer `1`, expected struct EditorProject at line 1 column 1"},
        {"a wrong type", replaced(valid, "\"version\":1", "\"version\":\"1\""),
            "serialization error: invalid type: string \"1\", expected u32 at line 1 column 14"},
        {"milliseconds beyond 32 bits", replaced(valid, "\"endMs\":4000", "\"endMs\":4294967296"),
            "serialization error: invalid value: integer `4294967296`, expected u32 at line 1 column"},
        {"an unknown enum name", replaced(valid, "\"aspect\":\"auto\"", "\"aspect\":\"Auto\""),
            "serialization error: unknown variant `Auto`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_bundle.write("editor.json", c.text);
        const auto state = open();
        ASSERT_FALSE(state.has_value());
        EXPECT_EQ(state.error().kind(), ErrorKind::Serialization);
        // Compares the beginning only, so cases deep inside the document can leave out the column,
        // which would shift with any change to the text before it.
        EXPECT_TRUE(state.error().display().starts_with(c.error)) << state.error().display();
        // A document that fails to read must stay on disk byte for byte, not be replaced by a
        // default one.
        EXPECT_EQ(pellix_testing::file_content(m_bundle.file("editor.json")), c.text);
    }
}

TEST_F(EditorState, UnknownKeysAreSkippedAtEveryLevelAndAudioAndMasksHaveDefaults)
{
    // Puts one unknown key at the top level, in the zoom, in the cursor style and in a segment.
    // The values are nested arrays and objects as well as a string, so skipping has to pass over
    // whole values.
    std::string text = *stored_project().serialize();
    text = replaced(text, "{\"version\":1,", "{\"version\":1,\"extra\":[1,{\"a\":null}],");
    text = replaced(text, "\"zoom\":{", "\"zoom\":{\"later\":{\"b\":[]},");
    text = replaced(text, "\"cursor\":{", "\"cursor\":{\"trail\":[true],");
    text = replaced(text, "\"speed\":2.0}", "\"speed\":2.0,\"note\":\"x\"}");
    const std::size_t audio = text.find(",\"audio\":");
    ASSERT_NE(audio, std::string::npos);
    // Cuts the text from the audio key to its end and adds the brace that closes the outer object
    // again, which leaves a complete document without those members.
    text = text.substr(0, audio) + "}";
    m_bundle.write("editor.json", text);
    const auto state = open();
    ASSERT_TRUE(state.has_value()) << state.error().display() << "\n" << text;
    EXPECT_EQ(state->project, stored_project());
    EXPECT_EQ(state->project.audio, domain::AudioMix{});
    EXPECT_TRUE(state->project.audio.normalize);
    EXPECT_TRUE(state->project.masks.empty());
}

TEST_F(EditorState, ADocumentThatCannotBeReadIsAnIoError)
{
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path&);
        std::errc code;
    };
    // A plain blocking open of a FIFO waits for a writer, so the second case would hang rather
    // than fail if the file were opened that way.
    const Case cases[] = {
        {"a folder", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
            std::errc::is_a_directory},
        {"a FIFO", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
            std::errc::invalid_argument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(m_bundle.file("editor.json"));
        const auto state = open();
        ASSERT_FALSE(state.has_value());
        // Has to be fatal, because the cast below relies on the source being an IoError.
        ASSERT_EQ(state.error().kind(), ErrorKind::Io);
        EXPECT_EQ(static_cast<const pellix_core::IoError*>(state.error().source())->code(), c.code);
        // Frees the name for the next case; remove_all takes away a folder as well as a FIFO.
        std::filesystem::remove_all(m_bundle.file("editor.json"));
    }
}

TEST_F(EditorState, AudioTracksAndCameraFlags)
{
    struct Case {
        const char* name;
        bool movie;
        std::optional<std::string> garbage;
        std::vector<domain::AudioTrackKind> tracks;
    };
    using enum domain::AudioTrackKind;
    // A movie that cannot be read gives no audio tracks, just like a missing one; neither keeps
    // the recording from opening.
    const Case cases[] = {
        {"system audio and microphone", true, std::nullopt, {System, Microphone}},
        {"a movie the module cannot read", false, "not a movie", {}},
        {"no movie", false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a movie, so that one made for an earlier case cannot supply the
        // tracks.
        m_bundle.remove("recording.mov");
        if (c.movie) {
            ASSERT_EQ(m_bundle.make_screen_movie(), "");
        }
        if (c.garbage)
            m_bundle.write("recording.mov", *c.garbage);
        const auto state = open();
        ASSERT_TRUE(state.has_value()) << state.error().display();
        EXPECT_EQ(state->audio_tracks, c.tracks);
    }

    // Before and after the files exist; each open() has its own service, so no earlier answer can
    // be reused.
    EXPECT_FALSE(open()->has_webcam);
    EXPECT_FALSE(open()->has_camera_cutout);
    m_bundle.write("webcam.mov", "");
    m_bundle.write("webcam-cutout.mov", "");
    EXPECT_TRUE(open()->has_webcam);
    EXPECT_TRUE(open()->has_camera_cutout);
}

TEST_F(EditorState, KeysCountOnlyWithAShortcutText)
{
    // This press lands in the times of the track but not in its presses, so a flag based on the
    // times would be wrong.
    m_bundle.write("keys.jsonl", "{\"k\":\"\",\"t\":1200}\n");
    EXPECT_FALSE(open()->has_keys);
    m_bundle.write("keys.jsonl", keys_lines);
    EXPECT_TRUE(open()->has_keys);
}

// The library still knows the recording and its duration although the folder is gone. Missing
// files are no error for the tracks, so opening falls back to the document for a recording without
// samples.
TEST_F(EditorState, ABundleFolderThatIsGoneOpensWithTheDefaults)
{
    m_bundle.write("cursor.jsonl", cursor_lines);
    m_bundle.write("keys.jsonl", keys_lines);
    m_bundle.write("webcam.mov", "");
    std::filesystem::remove_all(m_bundle.bundle());
    const auto state = open();
    ASSERT_TRUE(state.has_value()) << state.error().display();
    EXPECT_EQ(state->recording, m_bundle.meta());
    EXPECT_EQ(state->project, zoom::default_project(10'000, std::nullopt, {}));
    EXPECT_TRUE(state->audio_tracks.empty());
    EXPECT_TRUE(state->clicks.empty());
    EXPECT_FALSE(state->has_cursor || state->has_webcam || state->has_camera_cutout || state->has_keys);
    // Opening must not bring the folder back.
    EXPECT_FALSE(std::filesystem::exists(m_bundle.bundle()));
}

TEST_F(EditorState, AnUnknownRecordingIsNotFound)
{
    // A freshly generated id is not in the library, so the error names that id and no bundle is
    // involved.
    const auto unknown = pellix_core::domain::recording::RecordingId::generate().value();
    const auto state = new_service()->editor_state(unknown, {});
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().display(), "not found: recording " + unknown.to_string());
}

} // namespace
} // namespace pellix_render::service
