// The library commands through the router of a set-up application, on its real library:
// list_recordings, get_recording, search_recordings, rename_recording, open_recording,
// reveal_recording, delete_recording, and the router's own open_recordings_folder and
// take_recovered_recordings.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/file_manager_service.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
namespace recording = pellix_core::domain::recording;
using namespace std::chrono_literals;
using pellix_core::json::Node;
using recording::RecordingMeta;

// Compared whole with the entries of events(). Renaming and deleting publish it once on success;
// reading, opening and refused commands publish nothing.
const std::string library_changed = R"({"type":"libraryChanged"})";
// One answer for delete, open and reveal when the record's stored path is no proper bundle,
// whichever rule it breaks.
const std::string invalid_path = R"({"message":"invalid input: invalid path"})";

// Escapes through the JSON writer; the search queries below hold quotes, tabs and line breaks that
// would break the arguments if pasted in.
std::string json_text(std::string_view text) { return *pellix_core::json::to_text(Node(std::string(text))); }

// A UUID's text has no character that needs escaping, so it goes between the quotes as it is.
std::string id_argument(const RecordingMeta& record) { return fmt::format(R"({{"id":"{}"}})", record.id.to_string()); }

// A record `second` seconds after a fixed time, so that a later one lists first; its bundle
// folder made in the recordings folder in use unless `bundle` says otherwise.
RecordingMeta add_record(CommandApp& app, std::string title, int second, std::optional<std::string> transcript = {},
    std::optional<fs::path> bundle = {})
{
    RecordingMeta record;
    record.id = *recording::RecordingId::generate();
    record.title = std::move(title);
    // The base is 2025-03-01 09:30:00 UTC. A record with second 60 is a minute newer than one with
    // 0 and lists before it, without the test having to wait.
    record.created_at = pellix_core::time::UtcTime::from_unix(1'740'821'400 + second, 0);
    record.duration_ms = 4000;
    // A bundle passed in is stored as given: nothing is made or checked on disk. That is how
    // records with unusable paths get into the library further down.
    if (!bundle) {
        auto made = pellix_storage::project::create_bundle_dir(app.state().recordings_dir(), record.id, record.title);
        EXPECT_TRUE(made) << made.error().display();
        // After a failure, already recorded above, an empty path lets the helper finish and
        // return.
        bundle = made.value_or(fs::path());
    }
    record.bundle_path = recording::BundlePath(*bundle);
    // Goes straight into the library, past the commands, so no event is published and the tests
    // can count events from zero.
    EXPECT_TRUE(app.state().library->insert(record));
    // Set after the insert, since the transcript is attached to a record by its id.
    if (transcript) {
        EXPECT_TRUE(app.state().library->set_transcript(record.id, *transcript));
    }
    // The returned copy is also the expected value: tests serialize it and compare the text with
    // the command's answer.
    return record;
}

// One expected search result. Without a snippet the key is still there, as null: that is the
// answer for a title match and for a blank query.
std::string hit(const RecordingMeta& record, std::optional<std::string_view> snippet)
{
    return fmt::format(
        R"({{"recording":{},"snippet":{}}})", *record.serialize(), snippet ? json_text(*snippet) : std::string("null"));
}

// No results give [], which is also the answer expected when nothing matches.
std::string hits(const std::vector<std::string>& each) { return fmt::format("[{}]", fmt::join(each, ",")); }

// The snippets the search answered, in order; null ones as none.
std::vector<std::optional<std::string>> snippets_of(std::string_view reply)
{
    std::vector<std::optional<std::string>> found;
    auto tree = pellix_core::json::parse(reply);
    // A reply that is no list is recorded as a failure and gives an empty vector, so the caller's
    // check of the size stops the test before it indexes.
    if (!tree || !tree->as_array()) {
        ADD_FAILURE() << "not a list: " << reply;
        return found;
    }
    for (const Node& one : *tree->as_array()) {
        const Node* snippet = one.find("snippet");
        // A missing snippet key and a null one both come out as none.
        found.push_back(snippet && snippet->as_string() ? std::optional<std::string>(*snippet->as_string()) : std::nullopt);
    }
    return found;
}

// Answers are compared as whole texts with the records' own serialization, so order, key names and
// values are checked together.
TEST(LibraryCommands, ListAndGetAnswerTheRecordsNewestFirst)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->call("list_recordings"), "[]");
    const RecordingMeta older = add_record(*app, "First take", 0);
    const RecordingMeta newer = add_record(*app, "Second take", 60);
    EXPECT_EQ(app->call("list_recordings"), fmt::format("[{},{}]", *newer.serialize(), *older.serialize()));
    EXPECT_EQ(app->call("get_recording", id_argument(older)), *older.serialize());

    // A well-formed id that no record has: it passes the reading of the arguments, and the library
    // answers not found.
    const std::string unknown = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
    EXPECT_EQ(app->call("get_recording", fmt::format(R"({{"id":"{}"}})", unknown)),
        fmt::format(R"({{"message":"not found: recording {}"}})", unknown));
    // Not a UUID: the frame's argument error, before the library is asked.
    const std::string not_an_id = app->call("get_recording", R"({"id":"take-1"})");
    // This reply is a bare JSON string, unlike the {"message":...} object of a command that ran
    // and failed. The start is compared; what follows is the detail of the id's parse error.
    EXPECT_TRUE(not_an_id.starts_with(R"("invalid args `id` for command `get_recording`: )")) << not_an_id;
    EXPECT_TRUE(app->events().empty()) << "reading publishes nothing";
}

// Words are taken as prefixes in the transcript and as pieces of text in the title, and a record
// must have them all. Query signs have no power: quotes vanish, the rest is searched for as text.
TEST(LibraryCommands, SearchFindsTranscriptPrefixesOrTitlesAndReadsNoSyntax)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const RecordingMeta planning =
        add_record(*app, "Planning", 0, "we discussed the quarterly budget plan in detail");
    const RecordingMeta sync = add_record(*app, "Team sync", 10, "the budget was not discussed today");
    const RecordingMeta review = add_record(*app, "Budget Quarterly review", 20);
    const RecordingMeta notes = add_record(*app, "Weekend notes", 30, "nothing about money here or there");

    // The answer to a query with nothing left in it: the four records, newest first (seconds 30,
    // 20, 10, 0), without snippets.
    const auto everything = hits({hit(notes, {}), hit(review, {}), hit(sync, {}), hit(planning, {})});
    struct Case {
        const char* name;
        std::string query;
        std::string answer;
    };
    // Bytes 1 and 2 enclose a match. The literal is split before "budget" because \x takes as many
    // hex digits as follow, and b is one: unsplit, it would read \x01b. In the NOT case, "not"
    // begins both "nothing" and "not"; the title Weekend notes holds it too, yet the transcript's
    // snippet is given.
    const Case cases[] = {
        {"an empty query", "", everything},
        {"blanks of several kinds", " \t\u00a0\u3000\n", everything},
        {"a lone quote", "\"", everything},
        {"quotes only, twice", "\"\" \"", everything},
        // Both prefixes in the transcript: the snippet marks each; both in a title: no snippet;
        // the budget alone (the sync's transcript) is not enough.
        {"two word prefixes", "quart budg",
            hits({hit(review, {}), hit(planning, "we discussed the \x01quarterly\x02 \x01" "budget\x02 plan in detail")})},
        {"case is ignored", "QUART Budg",
            hits({hit(review, {}), hit(planning, "we discussed the \x01quarterly\x02 \x01" "budget\x02 plan in detail")})},
        {"quotes inside a word are dropped", "qu\"art\"erly",
            hits({hit(review, {}), hit(planning, "we discussed the \x01quarterly\x02 budget plan in detail")})},
        // A title matches inside a word; the full-text test only at a word's start.
        {"a title matches anywhere in a word", "view", hits({hit(review, {})})},
        {"a transcript word only from its start", "iscussed", hits({})},
        // What full-text syntax would read otherwise: all words literal, each one required.
        {"OR is a word", "budget OR zebra", hits({})},
        {"NOT is a word", "NOT",
            hits({hit(notes, "\x01nothing\x02 about money here or there"), hit(sync, "the budget was \x01not\x02 discussed today")})},
        {"a column filter is text", "body:budget", hits({})},
        {"operators and brackets", "NEAR( budget* ^) -", hits({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app->call("search_recordings", fmt::format(R"({{"query":{}}})", json_text(c.query))), c.answer);
    }

    // A long transcript is cut to a piece of at most 12 words, the cuts marked with "…".
    std::string long_text;
    // zebra stands before filler20, in the middle of 41 words, so a short piece around it must be
    // cut at both ends. The lecture is added after the table, whose blank queries expect four
    // records.
    for (int word = 0; word < 40; ++word)
        long_text += fmt::format("{}filler{} ", word == 20 ? "zebra " : "", word);
    add_record(*app, "Lecture", 40, long_text);
    const auto found = snippets_of(app->call("search_recordings", R"({"query":"zebra"})"));
    ASSERT_EQ(found.size(), 1U);
    ASSERT_TRUE(found[0]);
    const std::string& snippet = *found[0];
    EXPECT_TRUE(snippet.starts_with("…") && snippet.ends_with("…")) << snippet;
    EXPECT_NE(snippet.find("\x01zebra\x02"), std::string::npos) << snippet;
    // Words are counted as blanks plus one: 12 words have 11 blanks between them. The "…" joins
    // its word without a blank and adds nothing.
    EXPECT_LE(std::ranges::count(snippet, ' ') + 1, 12) << snippet;
    EXPECT_TRUE(app->events().empty());
}

// One successful rename, then four refusals: a blank title, an unknown id, a malformed id and a
// missing title. The last two fail while the arguments are read.
TEST(LibraryCommands, RenameStoresTheTrimmedTitleAndPublishesOnce)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    RecordingMeta record = add_record(*app, "Old name", 0);
    EXPECT_EQ(app->call("rename_recording", fmt::format(R"({{"id":"{}","title":" \u2003New name \n"}})",
                                                  record.id.to_string())),
        "null");
    // Changing just the title in the local copy makes the next comparison show that the rename
    // left the other fields alone.
    record.title = "New name";
    EXPECT_EQ(app->call("get_recording", id_argument(record)), *record.serialize());
    EXPECT_EQ(app->events(), std::vector<std::string>{library_changed});

    // Refusals change and publish nothing.
    const std::string unknown = "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    // Taken after the successful rename, so it holds the new title that the refusals must not
    // touch.
    const Snapshot before = app->snapshot();
    EXPECT_EQ(app->call("rename_recording", fmt::format(R"({{"id":"{}","title":" \t "}})", record.id.to_string())),
        R"({"message":"invalid input: title cannot be empty"})");
    EXPECT_EQ(app->call("rename_recording", fmt::format(R"({{"id":"{}","title":"Other"}})", unknown)),
        fmt::format(R"({{"message":"not found: recording {}"}})", unknown));
    const std::string bad_id = app->call("rename_recording", R"({"id":"1234","title":"Other"})");
    EXPECT_TRUE(bad_id.starts_with(R"("invalid args `id` for command `rename_recording`: )")) << bad_id;
    // A missing title is an argument error from the frame, given as a string; the blank title
    // above got as far as the command and was answered with a message object.
    EXPECT_EQ(app->call("rename_recording", fmt::format(R"({{"id":"{}"}})", record.id.to_string())),
        R"("invalid args `title` for command `rename_recording`: command rename_recording missing required key title")");
    EXPECT_EQ(app->snapshot(), before);
    EXPECT_EQ(app->events().size(), 1U);
}

// Covers a bundle that moves to the trash, a bundle already gone from disk, and an id nobody has.
// The first two drop the record and publish; the third does neither.
TEST(LibraryCommands, DeleteMovesTheBundleToTheTrashThenDropsTheRows)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const RecordingMeta record = add_record(*app, "Demo take", 0, "the words of the talk");
    const fs::path bundle = record.bundle_path.to_path();
    // A file of known name inside the bundle, to show below that the contents moved along with the
    // folder.
    pellix_testing::write_content(bundle / "project.json", "{}");
    // A second record, to show that deleting one leaves the others listed.
    const RecordingMeta kept = add_record(*app, "Kept", 10);

    EXPECT_EQ(app->call("delete_recording", id_argument(record)), "null");
    const std::string name = bundle.filename().string();
    // A desktop trash has two halves: files holds the moved folder under its name, and info holds
    // a .trashinfo file of that name recording where it came from.
    const fs::path trash = app->root() / "data" / "Trash";
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_TRUE(fs::is_regular_file(trash / "files" / name / "project.json"));
    // The test did not write this folder; create_bundle_dir made it with the bundle, and it must
    // move too.
    EXPECT_TRUE(fs::is_directory(trash / "files" / name / "captions"));
    const std::string info = pellix_testing::file_content(trash / "info" / (name + ".trashinfo"));
    EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
    EXPECT_NE(info.find("Path="), std::string::npos) << info;
    EXPECT_EQ(app->call("list_recordings"), fmt::format("[{}]", *kept.serialize()));
    // The word stands in the deleted transcript and in no title, so a hit here could come only
    // from transcript rows left behind.
    EXPECT_EQ(app->call("search_recordings", R"({"query":"words"})"), "[]") << "the transcript went too";
    EXPECT_EQ(app->events(), std::vector<std::string>{library_changed});

    // A folder removed by hand still lets the rows go.
    fs::remove_all(kept.bundle_path.to_path());
    // With no folder there is nothing to move, and that counts as done, not as a failure;
    // otherwise such a record could not be removed from the list.
    EXPECT_EQ(app->call("delete_recording", id_argument(kept)), "null");
    EXPECT_EQ(app->call("list_recordings"), "[]");
    EXPECT_EQ(app->events(), (std::vector<std::string>{library_changed, library_changed}));

    const std::string unknown = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
    EXPECT_EQ(app->call("delete_recording", fmt::format(R"({{"id":"{}"}})", unknown)),
        fmt::format(R"({{"message":"not found: recording {}"}})", unknown));
    EXPECT_EQ(app->events().size(), 2U);
}

// The move comes first and the rows go only once it has worked, so a failed move leaves folder,
// record and event list as they were.
TEST(LibraryCommands, ATrashThatRefusesKeepsTheRecording)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const RecordingMeta record = add_record(*app, "Demo take", 0);
    // A file where the Trash folder would be: GIO can make no Trash, and must not delete instead.
    pellix_testing::write_content(app->root() / "data" / "Trash", "not a folder");
    // Taken after the blocking file is written, so that the comparison covers the command alone.
    const Snapshot before = app->snapshot();
    const std::string answer = app->call("delete_recording", id_argument(record));
    EXPECT_TRUE(answer.starts_with(R"({"message":"storage error: moving to Trash: )")) << answer;
    EXPECT_TRUE(fs::is_directory(record.bundle_path.to_path()));
    EXPECT_EQ(app->snapshot(), before);
    EXPECT_TRUE(app->events().empty());
}

// Runs delete, open and reveal on five bad records, fifteen calls in all. The stored path is
// checked before anything is done with it, so neither the home folder nor a link's target is
// touched.
TEST(LibraryCommands, ARecordThatIsNoBundleIsNeitherMovedNorOpened)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    fs::create_directories(app->home() / "Documents");
    pellix_testing::write_content(app->home() / "Documents" / "letter.txt", "dear all");
    // A link named like a bundle, to a folder that is not one.
    const fs::path link = app->root() / "elsewhere.pellix";
    fs::create_directory_symlink(app->home() / "Documents", link);
    pellix_testing::write_content(app->root() / "file.pellix", "a file");
    // Each path breaks a different rule: a real folder without the bundle ending, a relative path,
    // one with .. in it, a link to a folder, and a plain file with the right ending.
    const RecordingMeta records[] = {
        add_record(*app, "Home", 0, {}, app->home()),
        add_record(*app, "Relative", 1, {}, fs::path("Videos/take.pellix")),
        add_record(*app, "Dots", 2, {}, app->root() / "x" / ".." / "take.pellix"),
        add_record(*app, "Link", 3, {}, link),
        add_record(*app, "File", 4, {}, app->root() / "file.pellix"),
    };
    // Lists the names under the home folder, not the contents. Sorted because a directory is read
    // in no fixed order, and two equal listings could otherwise differ.
    auto home_files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(app->home()))
            names.push_back(entry.path().string());
        std::ranges::sort(names);
        return names;
    };
    // Taken once the letter and the records are in place, so a later difference can come only from
    // the commands.
    const auto home_before = home_files();
    const Snapshot before = app->snapshot();
    for (const RecordingMeta& record : records) {
        SCOPED_TRACE(record.title);
        for (const char* command : {"delete_recording", "open_recording", "reveal_recording"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(app->call(command, id_argument(record)), invalid_path);
        }
    }
    EXPECT_EQ(app->snapshot(), before);
    EXPECT_EQ(home_files(), home_before);
    EXPECT_TRUE(fs::is_directory(app->home() / "Documents"));
    // A refused delete must not get as far as making the trash.
    EXPECT_FALSE(fs::exists(app->root() / "data" / "Trash"));
    EXPECT_TRUE(app->events().empty());
    // A program is started apart from the reply, so looking at once could miss it. The wait gives
    // a wrong start half a second to show up.
    EXPECT_TRUE(app->opener().wait_for(1, 500ms).empty()) << "nothing is started";
}

// Open goes through the opener with a plain path, reveal through the file manager on the session
// bus with a file URI. Each is checked at its own receiver.
TEST(LibraryCommands, OpenAndRevealHandOverTheMovie)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    // Copied into a string before the bus starts: the bus clears DISPLAY, after which the pointer
    // from getenv may no longer be valid.
    const std::string display_name = display;
    // Started before the application, so that the application finds this bus and not the user's
    // own.
    auto bus = pellix_testing::PrivateSessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    ASSERT_TRUE((*bus)->serve_file_manager().has_value());
    // The test bus clears DISPLAY, as it would for a test of its own; the windows need it.
    pellix_testing::ScopedEnvironment display_back("DISPLAY", display_name);
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const RecordingMeta record = add_record(*app, "Demo", 0);
    const fs::path movie = record.bundle_path.to_path() / "recording.mov";
    ASSERT_FALSE(fs::exists(movie)) << "a missing movie is still handed over";
    // The scratch folders' names need no percent-encoding in a URI.
    ASSERT_EQ(movie.string().find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-"),
        std::string::npos);

    EXPECT_EQ(app->call("open_recording", id_argument(record)), "null");
    // The outer list holds the starts, the inner one the arguments of a start: one start with one
    // argument, the movie's path.
    EXPECT_EQ(app->opener().wait_for_started(1), std::vector<std::vector<std::string>>{{movie.string()}});
    EXPECT_EQ(app->call("reveal_recording", id_argument(record)), "null");
    EXPECT_EQ((*bus)->wait_for_shown(1), std::vector<std::vector<std::string>>{{"file://" + movie.string()}});
    // The one start is the earlier open_recording; a reveal that fell back to the opener would
    // make it two.
    EXPECT_EQ(app->opener().started().size(), 1U) << "the reveal starts no xdg-open";

    const std::string unknown = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
    for (const char* command : {"open_recording", "reveal_recording"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(app->call(command, fmt::format(R"({{"id":"{}"}})", unknown)),
            fmt::format(R"({{"message":"not found: recording {}"}})", unknown));
    }
    EXPECT_TRUE(app->events().empty());
}

// Points the settings at a folder that does not exist and expects opening it to create the folder
// first, then hand it over.
TEST(LibraryCommands, TheRecordingsFolderIsMadeWithItsParentsThenOpened)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    // Three levels, none of them there yet, so making just the last one would fail.
    const fs::path folder = app->root() / "elsewhere" / "deeper" / "Pellix";
    // The settings are read, changed in one place and sent back whole, so the other values stay as
    // the application gave them.
    const std::string settings = app->call("get_settings");
    auto tree = pellix_core::json::parse(settings);
    ASSERT_TRUE(tree);
    auto* members = tree->as_object();
    ASSERT_TRUE(members);
    // Changes the value inside the parsed tree. Were the key missing, nothing would change, and
    // the check of the reply below would fail for want of the folder's path.
    for (auto& [key, value] : *members)
        if (key == "recordingsDir")
            value = Node(folder.string());
    ASSERT_NE(app->call("update_settings", fmt::format(R"({{"settings":{}}})", *pellix_core::json::to_text(*tree))).find(folder.string()),
        std::string::npos);
    ASSERT_FALSE(fs::exists(folder.parent_path().parent_path()));
    EXPECT_EQ(app->call("open_recordings_folder"), "null");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(app->opener().wait_for_started(1), std::vector<std::vector<std::string>>{{folder.string()}});
}

// Lays out a bundle as an unfinished recording leaves it, with a marker and a movie but no library
// record, then starts the application and expects it recovered.
TEST(LibraryCommands, RecoveredTitlesComeOutOnce)
{
    pellix_testing::ScratchFolder recordings;
    const fs::path bundle = recordings / "Alpha.pellix";
    fs::create_directories(bundle);
    pellix_capture::recorder::Marker marker;
    // Filled in by position, so the values must follow the order of RecordingMeta's fields.
    marker.recording = {*recording::RecordingId::parse("3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c"), "Alpha",
        recording::RecordingKind::Screen, *pellix_core::time::UtcTime::parse_rfc3339("2025-03-04T12:00:00Z"), 0,
        recording::BundlePath(bundle)};
    marker.request.source = recording::CaptureSource::None{};
    ASSERT_TRUE(pellix_capture::recorder::write_marker(bundle, marker));
    // One second of silence and no picture: a movie file with sound alone is enough for the
    // recovery.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", "1", "-c:a",
                  "pcm_s16le", (bundle / "recording.mov").string()}),
        "");
    CommandAppOptions options;
    // Written before the start, so the application already uses this recordings folder when it
    // looks for unfinished bundles. Changing the setting afterwards would be too late.
    options.data_files = {{"settings.json", fmt::format(R"({{"recordingsDir":{}}})", json_text(recordings.path().string()))}};
    auto app = CommandApp::start(std::move(options));
    ASSERT_TRUE(app);
    // Taking the titles empties the list, so the second call answers [] and a recovery is not
    // announced twice.
    EXPECT_EQ(app->call("take_recovered_recordings"), R"(["Alpha"])");
    EXPECT_EQ(app->call("take_recovered_recordings"), "[]");
    // Only the titles are used up; the recovered recording itself stays in the library.
    const std::string listed = app->call("list_recordings");
    EXPECT_NE(listed.find(R"("title":"Alpha")"), std::string::npos) << listed;
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
