/*
 * Pins down how SettingsStore loads, saves and updates one JSON settings file, and what it keeps
 * when a step fails. A test loads a store from a scratch folder, changes it through save() or
 * update(), and then checks the value it returns, the bytes on disk or the records it logs.
 * customised() builds an equal record on each call, so a test can compare against a new call
 * instead of a kept copy. After a refused or failed call the store must still hold its previous
 * value.
 */
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../file/scratch_folder.hpp"
#include "pellix_core/config.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_storage/settings/settings_store.hpp"

namespace pellix_storage::settings {
namespace {

namespace fs = std::filesystem;
namespace log = pellix_core::log;
using file::testing::file_content;
using file::testing::ScratchFolder;
using file::testing::write_content;
using pellix_core::ErrorKind;
using pellix_core::config::AppSettings;

// Tests run in the component's source folder; __FILE__ depends on how the compiler was called.
const fs::path golden_folder = "tests/data";

// The two raw literals join into one JSON object, so the comma that ends the first is part of the
// text.
constexpr std::string_view style_text =
    R"({"background":{"type":"solid","color":"#101010"},"padding":0.05,"cornerRadius":0.01,"shadow":0.3,)"
    R"("cursor":{"visible":true,"size":1.5,"smoothing":0.6,"hideWhenIdle":true,"clickEffect":true}})";

// Fills plain, optional, list and nested members alike, so a member lost on the way to the file or
// back shows up as an unequal record. Tests rely on details of it, such as the single preset
// "Dark" and the 30 frames per second.
AppSettings customised()
{
    AppSettings settings;
    settings.recordings_dir = "/home/ana/Videos/Pellix takes";
    settings.capture.fps = 30;
    settings.capture.camera = "video0";
    settings.captions.translate_to = {"es", "pt_BR"};
    settings.onboarding_complete = true;
    auto style = pellix_core::domain::editor::Style::deserialize(style_text);
    settings.style_presets.push_back({.name = "Dark", .style = *style});
    settings.default_style = *style;
    settings.export_settings.burn_in_captions = "es";
    settings.speaker_notes = "Intro\n— then the demo";
    return settings;
}

// Captures what the store logs while the test runs.
class SettingsStoreTest : public ::testing::Test {
protected:
    // The body runs after the members below are built, so the capturing sink is already installed
    // when the filter is set.
    SettingsStoreTest() { log::set_filter("info,pellix=debug"); }

    fs::path settings_path() const { return m_folder.path() / "settings.json"; }
    fs::path kept_path() const { return m_folder.path() / "settings.json.invalid"; }
    const fs::path& data_dir() const { return m_folder.path(); }

    std::vector<log::CaptureSink::Captured> logged() const { return m_capture->records(); }

private:
    ScratchFolder m_folder;
    // Must stay above m_installed, which is built from it; members are destroyed in reverse order,
    // so the scoped installation ends before this pointer is released.
    std::shared_ptr<log::CaptureSink> m_capture = std::make_shared<log::CaptureSink>();
    log::ScopedSink m_installed{m_capture};
};

TEST_F(SettingsStoreTest, WithoutAFileStartsFromTheDefaultsSilentlyAndTheFirstSaveCreatesIt)
{
    // Two folder levels are missing, so the save below has to create both, while loading must
    // create neither.
    auto store = SettingsStore::load(data_dir() / "not" / "yet");
    EXPECT_EQ(store.get(), AppSettings{});
    EXPECT_EQ(store.path(), data_dir() / "not" / "yet" / "settings.json");
    EXPECT_FALSE(fs::exists(data_dir() / "not"));
    EXPECT_TRUE(logged().empty());

    auto saved = store.save(customised());
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(*saved, customised());
    EXPECT_EQ(store.get(), customised());
    EXPECT_TRUE(fs::exists(store.path()));
    EXPECT_FALSE(fs::exists(data_dir() / "not" / "yet" / "settings.json.tmp"));
    EXPECT_FALSE(fs::exists(data_dir() / "not" / "yet" / "settings.json.invalid"));
    // A second store has only the file to go by, so this proves the round trip through disk and
    // not just the value in memory.
    EXPECT_EQ(SettingsStore::load(data_dir() / "not" / "yet").get(), customised());
}

TEST_F(SettingsStoreTest, TheDefaultRecordIsSavedAsTheGoldenFileByteForByte)
{
    auto store = SettingsStore::load(data_dir());
    ASSERT_TRUE(store.save(AppSettings{}));
    std::string golden = file_content(golden_folder / "default_settings.json");
    // Comparing against an empty text would say nothing about the format, so an empty golden file
    // stops the test here.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(file_content(settings_path()), golden);
}

TEST_F(SettingsStoreTest, TheFileIsIndentedByTwoBlanksAndEndsWithTheClosingBrace)
{
    auto store = SettingsStore::load(data_dir());
    ASSERT_TRUE(store.save(customised()));
    std::string content = file_content(settings_path());
    EXPECT_TRUE(content.starts_with("{\n  \"recordingsDir\": \"/home/ana/Videos/Pellix takes\",\n  \"capture\": {\n"
                                    "    \"fps\": 30,\n"))
        << content;
    EXPECT_NE(content.find("\n  \"stylePresets\": [\n    {\n      \"name\": \"Dark\",\n      \"style\": {\n"),
        std::string::npos);
    // Nothing may follow the last brace, not even a line feed.
    EXPECT_TRUE(content.ends_with("\n  \"updates\": {\n    \"autoInstall\": true\n  }\n}"));
}

TEST_F(SettingsStoreTest, LoadingFallsBackToTheDefaultsAndWarnsOnlyForAFileThatIsNotSettings)
{
    struct Case {
        const char* name;
        std::string content;
        AppSettings expected;
        const char* warning; // the reader's error, or null for no warning
    };
    // Members the file leaves out keep their defaults, and the unknown key "future" is ignored.
    // The 5 and 30 must come back exactly as written: loading does not clamp them.
    AppSettings partial;
    partial.capture.fps = 5;
    partial.capture.countdown_secs = 30;
    partial.speaker_notes = "hello";
    // Columns count from 1 and point at where reading stopped. In {"capture":null} the null fills
    // columns 12 to 15, hence column 15; in the repeated key case the second key's closing quote
    // is at column 47. Text that is not UTF-8 also falls back to the defaults, but without a
    // warning. One bad member discards the whole file: the notes "kept?" beside the broken preset
    // are not taken over.
    const Case cases[] = {
        {"empty object", "{}", AppSettings{}, nullptr},
        {"partial, out of the command's ranges",
            R"({"capture":{"fps":5,"countdownSecs":30},"speakerNotes":"hello","future":{"x":1}})", partial, nullptr},
        {"a whole saved record", *customised().serialize(pellix_core::json::Layout::Pretty), customised(), nullptr},
        {"bytes that are not UTF-8", "{\"speakerNotes\":\"\xff\xfe\"}", AppSettings{}, nullptr},
        {"not JSON", "[", AppSettings{},
            "parse error at line 1, column 2: syntax error while parsing value - "
            "unexpected end of input; expected '[', '{', or a literal at line 1 column 2"},
        {"empty file", "", AppSettings{},
            "parse error at line 1, column 1: syntax error while parsing value - "
            "unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
        {"a preset without cursor",
            R"({"stylePresets":[{"name":"P","style":{"background":{"type":"none"},"padding":0,"cornerRadius":0,)"
            R"("shadow":0}}],"speakerNotes":"kept?"})",
            AppSettings{}, "missing field `cursor` at line 1 column 107"},
        {"export without fps",
            R"({"export":{"format":"mp4","resolution":"p1080","quality":"high","captionFiles":true}})", AppSettings{},
            "missing field `fps` at line 1 column 84"},
        {"a repeated key", R"({"onboardingComplete":true,"onboardingComplete":false})", AppSettings{},
            "duplicate field `onboardingComplete` at line 1 column 47"},
        {"null capture", R"({"capture":null})", AppSettings{}, "invalid type: null, expected struct CaptureDefaults at line 1 column 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case keeps the record count below free of warnings from earlier
        // cases.
        auto capture = std::make_shared<log::CaptureSink>();
        log::ScopedSink installed(capture);
        write_content(settings_path(), c.content);
        auto store = SettingsStore::load(data_dir());
        EXPECT_EQ(store.get(), c.expected);
        auto records = capture->records();
        if (!c.warning) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        // Exactly one warning is expected, with the reader's own message in the "err" field and a
        // fixed main text.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, log::Level::Warn);
        EXPECT_EQ(records[0].target, "pellix_storage::settings");
        EXPECT_EQ(records[0].message, "settings file is invalid; using defaults");
        EXPECT_EQ(records[0].field("err"), c.warning);
        EXPECT_EQ(file_content(settings_path()), c.content) << "loading writes nothing";
    }
}

TEST_F(SettingsStoreTest, AFileThatWasNotUsedIsKeptAsideByTheFirstSaveOnly)
{
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"invalid", R"({"stylePresets":[{"name":"Mine"}],"speakerNotes":"my notes"})"},
        {"not UTF-8", "{\"speakerNotes\":\"\xff\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The older kept file shows that the first save replaces whatever already has that name.
        write_content(kept_path(), "an older kept file");
        write_content(settings_path(), c.content);
        // Loading comes before the sink is installed, so the warning for the invalid file is not
        // counted and the single record below can only come from saving.
        auto store = SettingsStore::load(data_dir());
        auto capture = std::make_shared<log::CaptureSink>();
        log::ScopedSink installed(capture);

        ASSERT_TRUE(store.save(customised()));
        // The kept file must hold the unused bytes unchanged, including those that are not UTF-8
        // and were passed over silently when loading.
        EXPECT_EQ(file_content(kept_path()), c.content);
        EXPECT_EQ(file_content(settings_path()), *customised().serialize(pellix_core::json::Layout::Pretty));
        auto records = capture->records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, log::Level::Info);
        EXPECT_EQ(records[0].target, "pellix_storage::settings");
        EXPECT_EQ(records[0].field("path"), kept_path().string());

        // the kept file is the user's, and the file now in place is ours: later saves leave it
        ASSERT_TRUE(store.update([](AppSettings& settings) { settings.speaker_notes = "later"; }));
        EXPECT_EQ(file_content(kept_path()), c.content);
        // Still one record: the second write neither moved a file aside nor logged that it did.
        EXPECT_EQ(capture->records().size(), 1u);
    }
}

TEST_F(SettingsStoreTest, AValidOrMissingFileIsNeverKeptAside)
{
    write_content(settings_path(), R"({"speakerNotes":"fine"})");
    auto valid = SettingsStore::load(data_dir());
    ASSERT_TRUE(valid.save(AppSettings{}));
    EXPECT_FALSE(fs::exists(kept_path()));

    // Removing the file the first store wrote gives the second one a folder without settings;
    // nothing was kept aside so far, so the same check works again.
    fs::remove(settings_path());
    auto missing = SettingsStore::load(data_dir());
    ASSERT_TRUE(missing.save(AppSettings{}));
    EXPECT_FALSE(fs::exists(kept_path()));
}

TEST_F(SettingsStoreTest, AFailedRenameIsAStorageErrorAndChangesNothing)
{
    auto store = SettingsStore::load(data_dir());
    ASSERT_TRUE(store.save(customised()));
    // A folder in the file's place makes the final rename fail, after the temporary file has been
    // written. The child folder lets the test see that the failed save removed nothing there.
    fs::remove(settings_path());
    fs::create_directories(settings_path() / "occupied");

    AppSettings changed = customised();
    changed.speaker_notes = "never saved";
    auto saved = store.save(changed);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind(), ErrorKind::Storage);
    EXPECT_EQ(saved.error().display(), "storage error: saving settings: Is a directory");
    // The value in memory may change only once the file is in place, so a failed save leaves the
    // last saved record current.
    EXPECT_EQ(store.get(), customised());
    EXPECT_TRUE(fs::is_directory(settings_path() / "occupied"));
    EXPECT_EQ(file_content(data_dir() / "settings.json.tmp"), *changed.serialize(pellix_core::json::Layout::Pretty))
        << "the temporary file remains";

    // An update goes the same way: its change must not reach the current settings when the write
    // fails.
    auto updated = store.update([](AppSettings& settings) { settings.onboarding_complete = false; });
    ASSERT_FALSE(updated);
    EXPECT_EQ(store.get(), customised());
}

TEST_F(SettingsStoreTest, AFolderThatCannotBeCreatedIsAnIoError)
{
    // No folder can be created below a plain file. Loading from there still gives a store with the
    // defaults; the error appears at the first save, as Io and not as the Storage kind of a failed
    // rename.
    write_content(data_dir() / "plain-file", "x");
    auto store = SettingsStore::load(data_dir() / "plain-file" / "data");
    auto saved = store.save(customised());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind(), ErrorKind::Io);
    EXPECT_EQ(store.get(), AppSettings{});
}

TEST_F(SettingsStoreTest, RefusesSettingsTheFileCouldNotHoldSafely)
{
    // Both constants must stay constexpr: the lambdas below use them without capturing, and a
    // lambda with a capture would not convert to the plain function pointer in Case.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        void (*change)(AppSettings&);
        ErrorKind kind;
        std::string expected;
    };
    // Each change breaks one rule in an otherwise valid record. The NUL case passes the length 4,
    // because without it the string would end at "/a", which is an absolute path.
    const Case cases[] = {
        {"relative recordings folder", [](AppSettings& s) { s.recordings_dir = "Videos/Pellix"; },
            ErrorKind::InvalidInput, "invalid input: recordings folder must be an absolute path"},
        {"empty recordings folder", [](AppSettings& s) { s.recordings_dir = ""; }, ErrorKind::InvalidInput,
            "invalid input: recordings folder must be an absolute path"},
        {"recordings folder with a NUL", [](AppSettings& s) { s.recordings_dir = std::string("/a\0b", 4); },
            ErrorKind::InvalidInput, "invalid input: recordings folder must be an absolute path"},
        {"source locale naming a folder", [](AppSettings& s) { s.captions.source_locale = "../../x"; },
            ErrorKind::InvalidInput, "invalid input: invalid language"},
        {"empty source locale", [](AppSettings& s) { s.captions.source_locale = ""; }, ErrorKind::InvalidInput,
            "invalid input: invalid language"},
        {"translation into a path",
            [](AppSettings& s) {
                // The first language is valid, so the refusal shows that later entries of the list
                // are checked too.
                s.captions.translate_to = {"es", "/etc/x"};
            },
            ErrorKind::InvalidInput, "invalid input: invalid language"},
        {"burned-in captions with a blank", [](AppSettings& s) { s.export_settings.burn_in_captions = "en US"; },
            ErrorKind::InvalidInput, "invalid input: invalid language"},
        {"not a number in the default style",
            [](AppSettings& s) {
                s.default_style = pellix_core::domain::editor::start_look();
                s.default_style->padding = nan;
            },
            ErrorKind::InvalidInput,
            "invalid input: settings hold a number that is not finite at `defaultStyle.padding`"},
        {"infinity deep in a preset",
            [](AppSettings& s) {
                s.style_presets.push_back({.name = "A", .style = pellix_core::domain::editor::start_look()});
                s.style_presets.push_back({.name = "B", .style = pellix_core::domain::editor::start_look()});
                // customised() already holds "Dark" at index 0, so index 1 is "A" and "B" comes
                // after it. The expected message names the path through the list without an index.
                s.style_presets[1].style.camera.size = -infinity;
            },
            ErrorKind::InvalidInput,
            "invalid input: settings hold a number that is not finite at `stylePresets.style.camera.size`"},
        {"recordings folder not UTF-8", [](AppSettings& s) { s.recordings_dir = "/home/\xff"; },
            ErrorKind::Serialization, "serialization error: …"},
    };
    auto store = SettingsStore::load(data_dir());
    ASSERT_TRUE(store.save(customised()));
    // Saving a valid record first gives every refused call a file and a value that it must leave
    // untouched.
    const std::string before = file_content(settings_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings = customised();
        c.change(settings);
        auto saved = store.save(settings);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind(), c.kind);
        // An expected text ending in the ellipsis is compared as a prefix only. That character
        // takes three bytes in UTF-8, so cutting 3 leaves "serialization error: ".
        if (c.expected.ends_with("…"))
            EXPECT_TRUE(saved.error().display().starts_with(c.expected.substr(0, c.expected.size() - 3)));
        else
            EXPECT_EQ(saved.error().display(), c.expected);
        // The store still holds customised(), so update() applies the change to the same record
        // that save() was given and must fail with the same message.
        auto updated = store.update(c.change);
        ASSERT_FALSE(updated);
        EXPECT_EQ(updated.error().display(), saved.error().display());
        EXPECT_EQ(store.get(), customised());
        EXPECT_EQ(file_content(settings_path()), before);
    }
}

TEST_F(SettingsStoreTest, UpdateChangesOneMemberOfTheCurrentSettings)
{
    auto store = SettingsStore::load(data_dir());
    ASSERT_TRUE(store.save(customised()));
    pellix_core::domain::exporting::ExportSettings last_export;
    last_export.format = pellix_core::domain::exporting::ExportFormat::Gif;
    last_export.fps = 25;
    // The whole member is replaced, so the burned-in caption language set by customised() gives
    // way to the one in last_export, while the other members stay.
    auto updated = store.update([&](AppSettings& settings) { settings.export_settings = last_export; });
    ASSERT_TRUE(updated) << updated.error().display();
    AppSettings expected = customised();
    expected.export_settings = last_export;
    EXPECT_EQ(*updated, expected);
    EXPECT_EQ(store.get(), expected);
    EXPECT_EQ(SettingsStore::load(data_dir()).get(), expected);
}

TEST_F(SettingsStoreTest, CopiesAreIndependentOfTheStore)
{
    auto store = SettingsStore::load(data_dir());
    ASSERT_TRUE(store.save(customised()));
    AppSettings copy = store.get();
    // Changes inside a list element and inside an optional would show through if the copy shared
    // storage with the store.
    copy.style_presets[0].name = "changed";
    copy.default_style->padding = 0.3;
    EXPECT_EQ(store.get(), customised());

    // The settings must move along with the store; the moved-from one is not used again.
    auto moved = std::move(store);
    EXPECT_EQ(moved.get(), customised());
}

} // namespace
} // namespace pellix_storage::settings
