// The system, permission and settings commands through the router of a set-up application:
// app_info, open_website, open_logs_folder, list_permissions, request_permission,
// open_permission_settings, get_settings and update_settings.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "pellix_core/domain/permission_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_macos_bridge/permissions.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
using pellix_core::json::Node;
using pellix_testing::ScopedEnvironment;

// Quotes and escapes plain text as a JSON string, so that a path can be put inside a larger JSON
// text: `/nowhere/Pellix` gains its surrounding quotes here.
std::string json_text(std::string_view text) { return *pellix_core::json::to_text(Node(std::string(text))); }

// `json` with the member at `path` replaced by the JSON `value`.
std::string edited(std::string_view json, const std::vector<std::string_view>& path, std::string_view value)
{
    auto tree = pellix_core::json::parse(json);
    auto replacement = pellix_core::json::parse(value);
    // `ADD_FAILURE` marks the test as failed but does not stop it, so the caller carries on with
    // the empty text returned here.
    if (!tree || !replacement) {
        ADD_FAILURE() << "not JSON: " << json << " or " << value;
        return {};
    }
    // Points into `tree` and moves down one level for each key. For `capture`, `fps` it goes from
    // the root to the capture object and then to the frame rate, and the assignment after the loop
    // changes the tree in place. An empty path would replace the whole document.
    Node* at = &*tree;
    for (std::string_view key : path) {
        Node::Object* members = at->as_object();
        // When the node is not an object, `members` is null and `found` is only a placeholder; the
        // condition below tests `members` first, so the placeholder is never compared.
        auto found = members ? std::ranges::find(*members, key, &Node::Member::first) : Node::Object::iterator{};
        // The key has to exist already. A misspelled path therefore fails the test instead of
        // sending a key that the settings do not have.
        if (!members || found == members->end()) {
            ADD_FAILURE() << "no " << key << " in " << json;
            return {};
        }
        at = &found->second;
    }
    *at = std::move(*replacement);
    // The other members stay where they were, which matters because callers compare this text
    // literally with a command's answer.
    return *pellix_core::json::to_text(*tree);
}

// Doubled braces are literal ones to `fmt`, and only the middle pair is filled in: settings of
// `{}` give `{"settings":{}}`.
std::string settings_argument(std::string_view settings) { return fmt::format(R"({{"settings":{}}})", settings); }

// Trailing newlines and spaces are cut off, since a file may end in a newline while the answer it
// is compared with does not. Anything else in the file has to match the answer character for
// character.
std::string golden_default_settings()
{
    std::string text = pellix_testing::file_content(fs::path(PELLIX_COMMAND_GOLDEN) / "default_settings.json");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

const std::string settings_changed = R"({"type":"settingsChanged"})";
const std::string permissions_changed = R"({"type":"permissionsChanged"})";

TEST(SettingsCommands, GetSettingsOnANewDataFolderIsTheDefaults)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->call("get_settings"), golden_default_settings());
    EXPECT_FALSE(fs::exists(app->data_dir() / "settings.json")) << "reading writes nothing";
}

TEST(SettingsCommands, UpdateSettingsChecksThenSavesWholeAndTellsTheBus)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    struct Case {
        const char* name;
        // The argument, made from the settings in effect before the call.
        std::function<std::string(const std::string& current)> settings;
        // The answer of a refusal, or none when the call succeeds.
        std::optional<std::string> refusal;
        // What a success must answer, when more than the settings as sent.
        std::optional<std::string> saved = std::nullopt;
    };
    // Returns a function and not a finished text, because the edit has to apply to whatever
    // settings are in effect when its case runs. The keys are kept as views, so they must be
    // string literals or something else that outlives the table.
    auto with = [](std::vector<std::string_view> path, std::string value) {
        return [path, value](const std::string& current) { return edited(current, path, value); };
    };
    const std::string fps_message = R"({"message":"invalid input: fps must be between 15 and 120"})";
    const std::string countdown_message = R"({"message":"invalid input: countdown must be 10 seconds or less"})";
    // All cases run in order on one application, and an accepted change stays for the cases after
    // it: 120 is still the frame rate when 121 is refused. The empty object near the end brings
    // back the defaults, and the check after the loop depends on that, so keep new cases before it
    // unless that check changes too.
    const Case cases[] = {
        // The frame rate's bounds are taken; one beyond them is not.
        {"fps 14", with({"capture", "fps"}, "14"), fps_message},
        {"fps 15", with({"capture", "fps"}, "15"), std::nullopt},
        {"fps 120", with({"capture", "fps"}, "120"), std::nullopt},
        {"fps 121", with({"capture", "fps"}, "121"), fps_message},
        {"countdown 0", with({"capture", "countdownSecs"}, "0"), std::nullopt},
        {"countdown 10", with({"capture", "countdownSecs"}, "10"), std::nullopt},
        {"countdown 11", with({"capture", "countdownSecs"}, "11"), countdown_message},
        // The frame rate is checked first.
        {"both out of range",
            [](const std::string& current) {
                // Both values are out of range, 121 and 11, yet the expected answer speaks of the
                // frame rate alone.
                return edited(edited(current, {"capture", "fps"}, "121"), {"capture", "countdownSecs"}, "11");
            },
            fps_message},
        // The export's options are checked only when an export starts.
        {"export fps 29", with({"export", "fps"}, "29"), std::nullopt},
        // What the store refuses comes back as the store says it.
        {"a relative recordings folder", with({"recordingsDir"}, R"("Videos/Pellix")"),
            R"({"message":"invalid input: recordings folder must be an absolute path"})"},
        {"a language that is a path", with({"captions", "translateTo"}, R"(["de","../x"])"),
            R"({"message":"invalid input: invalid language"})"},
        // Arguments that do not read as settings are the frame's argument error.
        {"a fraction of a frame", with({"capture", "fps"}, "29.5"),
            R"("invalid args `settings` for command `update_settings`: invalid type: floating point `29.5`, expected u32")"},
        {"a negative countdown", with({"capture", "countdownSecs"}, "-1"),
            R"("invalid args `settings` for command `update_settings`: invalid value: integer `-1`, expected u32")"},
        {"a whole float", with({"capture", "fps"}, "30.0"),
            R"("invalid args `settings` for command `update_settings`: invalid type: floating point `30.0`, expected u32")"},
        // Nothing is merged: what is left out takes its default.
        {"an empty object", [](const std::string&) { return std::string("{}"); }, std::nullopt, golden_default_settings()},
        {"an absolute folder that is not there", with({"recordingsDir"}, json_text("/nowhere/Pellix")), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string current = app->call("get_settings");
        const std::string argument = settings_argument(c.settings(current));
        const Snapshot before = app->snapshot();
        // Events pile up over the life of the application, so each case looks at how many were
        // added and not at the total.
        const std::size_t events_before = app->events().size();
        const Answer answer = app->invoke("update_settings", argument);
        // A refusal must leave no trace: the same snapshot, no new event and the same settings.
        // The `continue` skips the checks meant for a success.
        if (c.refusal) {
            EXPECT_EQ(answer.json, *c.refusal);
            EXPECT_EQ(app->snapshot(), before);
            EXPECT_EQ(app->events().size(), events_before);
            EXPECT_EQ(app->call("get_settings"), current);
            continue;
        }
        EXPECT_EQ(answer.outcome, bridge::ReplyOutcome::Resolve) << answer.json;
        // The answer must be what the next read returns, which ties the reply to the settings now
        // in effect.
        EXPECT_EQ(answer.json, app->call("get_settings"));
        if (c.saved) {
            EXPECT_EQ(answer.json, *c.saved);
        }
        const auto events = app->events();
        // Exactly one event per save, also when a case saves values that were already in effect.
        // It has to stop the test, because `back` needs at least one element.
        ASSERT_EQ(events.size(), events_before + 1);
        EXPECT_EQ(events.back(), settings_changed);
        // The file holds what the reply says.
        auto stored = pellix_core::config::AppSettings::deserialize(
            pellix_testing::file_content(app->data_dir() / "settings.json"));
        ASSERT_TRUE(stored);
        // The file is read and written again before the comparison, so its layout on disk does not
        // matter, only its values. A failure to serialize becomes an empty text, which cannot
        // equal the answer.
        EXPECT_EQ(stored->serialize().value_or(""), answer.json);
    }
    // Only the last case still shows. The empty object had reset everything before it, so the
    // result is the defaults with one folder changed.
    EXPECT_EQ(app->call("get_settings"), edited(golden_default_settings(), {"recordingsDir"}, json_text("/nowhere/Pellix")));
    EXPECT_FALSE(fs::exists("/nowhere")) << "the folder need not exist, and is not made";
}

TEST(SettingsCommands, AFailedSaveChangesAndPublishesNothing)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    // A folder in the file's place, with something in it, so that the rename over it fails.
    fs::create_directories(app->data_dir() / "settings.json" / "kept");
    const std::string current = app->call("get_settings");
    const Snapshot before = app->snapshot();
    // A frame rate of 30 is within the bounds, so the refusal comes from the save and not from the
    // check before it.
    const Answer answer =
        app->invoke("update_settings", settings_argument(edited(current, {"capture", "fps"}, "30")));
    EXPECT_EQ(answer.json, R"({"message":"storage error: saving settings: Is a directory"})");
    // The store keeps the complete temporary file when the rename fails; nothing else moved.
    Snapshot after = app->snapshot();
    // `erase` returns how many entries it removed, so 1 proves that the temporary file was there.
    // Taking it out also lets the rest of the snapshot be compared as a whole on the next line.
    EXPECT_EQ(after.files.erase("data:settings.json.tmp"), 1u);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(app->events().empty());
    // The settings in effect must not run ahead of the disk: after the failed save the old frame
    // rate is still the one answered.
    EXPECT_EQ(app->call("get_settings"), current);
}

TEST(SystemCommands, AppInfoAnswersTheVersionAndTheFoldersInEffect)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    // Asked from the module directly, so the expected answer follows the module's version. The
    // application's own version is spelled out as 0.1.3 below and has to be kept in step by hand.
    const std::string bridge_version = pellix_macos_bridge::ffi::query_bridge_version(app->state().flow.bridge);
    EXPECT_FALSE(bridge_version.empty());
    // Builds the complete answer for a given recordings folder, the one part that differs between
    // the two calls.
    auto expected = [&](const fs::path& recordings) {
        return fmt::format(R"({{"version":"0.1.3","bridgeVersion":{},"dataDir":{},"recordingsDir":{},"runningAsApp":true}})",
            json_text(bridge_version), json_text((app->root() / "data" / "app.pellix.desktop").string()),
            json_text(recordings.string()));
    };
    // With no folder chosen, the recordings go to `Videos/Pellix` in the home folder.
    EXPECT_EQ(app->call("app_info"), expected(app->home() / "Videos" / "Pellix"));

    const fs::path elsewhere = app->root() / "elsewhere" / "Pellix";
    const std::string current = app->call("get_settings");
    ASSERT_EQ(app->invoke("update_settings", settings_argument(edited(current, {"recordingsDir"}, json_text(elsewhere.string()))))
                  .outcome,
        bridge::ReplyOutcome::Resolve);
    // The same running application must answer with the new folder at once, while the data folder
    // stays the same.
    EXPECT_EQ(app->call("app_info"), expected(elsewhere));
}

// The media module's permission functions as a module might answer them: codes outside the four
// states for the camera, none for its version.
std::int32_t seven_for_camera(const char* name) { return std::string_view(name) == "camera" ? 7 : 0; }
// Stands for a module that has no version to give, which `app_info` must turn into an empty string
// with its key still present.
char* no_version() { return nullptr; }

// One function serves for both the status and the request, so the two commands meet the same bad
// code. It answers 7 for the camera and 0 for the other names, and the tests below expect 0 to
// come out as `granted`. Everything not set here keeps its default.
CommandAppOptions odd_module()
{
    CommandAppOptions options;
    options.bridge.permission_status = &seven_for_camera;
    options.bridge.permission_request = &seven_for_camera;
    options.bridge.bridge_version = &no_version;
    return options;
}

// Collects log lines of the warning level so that a test can compare the complete list.
class Warnings final : public pellix_core::log::Sink {
public:
    void write(const pellix_core::log::Record& record) override
    {
        if (record.level != pellix_core::log::Level::Warn)
            return;
        // A line is the target, the message and then each field as `key=value`, separated by
        // spaces. It is put together before the lock is taken, so the lock covers only the append.
        std::string line = fmt::format("{} {}", record.target, record.message);
        for (const auto& field : record.fields)
            line += fmt::format(" {}={}", field.key, field.value);
        std::lock_guard held(m_lock);
        m_lines.push_back(std::move(line));
    }
    std::vector<std::string> lines()
    {
        // Returns a copy made under the lock, so a later `write` cannot change the list while the
        // caller compares it.
        std::lock_guard held(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

TEST(SystemCommands, AModuleWithoutAVersionAnswersAnEmptyOne)
{
    auto app = CommandApp::start(odd_module());
    ASSERT_TRUE(app);
    // Compared only up to the data folder's key, as the paths after it are not the point here.
    EXPECT_TRUE(app->call("app_info").starts_with(R"({"version":"0.1.3","bridgeVersion":"","dataDir":)"));
}

// Builds the expected list from states given in the fixed order of the kinds. A single `granted`
// gives `[{"kind":"screenRecording","state":"granted","required":true}]`. Pass at most seven
// states, because each one indexes `kinds` by its position.
std::string permission_list(std::initializer_list<const char*> states)
{
    static constexpr const char* kinds[] = {
        "screenRecording", "microphone", "camera", "accessibility", "inputMonitoring", "speechRecognition", "audioCapture"};
    std::string listed = "[";
    std::size_t at = 0;
    for (const char* state : states) {
        // The first element has no comma before it. The first two kinds, screen recording and
        // microphone, are the required ones.
        listed += fmt::format(R"({}{{"kind":"{}","state":"{}","required":{}}})", at == 0 ? "" : ",", kinds[at], state,
            at < 2 ? "true" : "false");
        ++at;
    }
    return listed + "]";
}

TEST(PermissionCommands, SevenInOrderUnderTheTestServersAndWithoutThem)
{
    // The states expected first hold only while a display and an audio server can be reached; the
    // block further down shows the same list without them.
    pellix_testing::require_display();
    pellix_testing::require_audio_server();
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    // This machine's cameras are its own; the module's direct answer is the expected one.
    const auto camera = pellix_macos_bridge::permissions::BridgePermissions(app->state().flow.bridge)
                            .status(pellix_core::domain::permission::PermissionKind::Camera);
    ASSERT_TRUE(camera);
    // The state's JSON name, without its quotes.
    const std::string camera_json = *pellix_core::json::to_text(*camera);
    // Cuts one quote from each end: `"granted"` is 9 characters long, so 7 are taken from index 1.
    const std::string camera_name = camera_json.substr(1, camera_json.size() - 2);
    // Points into `camera_name`, which must therefore stay alive and unchanged until the last list
    // is compared.
    const char* camera_state = camera_name.c_str();
    EXPECT_EQ(app->call("list_permissions"),
        permission_list({"granted", "granted", camera_state, "granted", "granted", "granted", "notDetermined"}));
    {
        // The windows keep their connection; the probes open new ones, to servers that are not there.
        ScopedEnvironment display("DISPLAY", std::string(pellix_testing::absent_display));
        ScopedEnvironment audio("PULSE_SERVER", std::string(pellix_testing::absent_audio_server));
        // Five kinds depend on neither server or never were granted: the camera keeps its state,
        // speech recognition stays granted and audio capture stays undetermined, while the other
        // four fall back to `notDetermined`.
        EXPECT_EQ(app->call("list_permissions"),
            permission_list({"notDetermined", "notDetermined", camera_state, "notDetermined", "notDetermined", "granted",
                "notDetermined"}));
    }
    EXPECT_TRUE(app->events().empty()) << "listing publishes nothing";
}

TEST(PermissionCommands, AStateTheModuleCannotNameIsListedNotDeterminedWithAWarning)
{
    auto warnings = std::make_shared<Warnings>();
    // Listens before the application starts, so a warning during the start would also land in the
    // list and fail the exact comparison below.
    pellix_core::log::ScopedSink listening(warnings);
    auto app = CommandApp::start(odd_module());
    ASSERT_TRUE(app);
    // One unreadable state must not cost the whole list: the camera falls back to `notDetermined`
    // and the other six are answered as usual.
    EXPECT_EQ(app->call("list_permissions"),
        permission_list({"granted", "granted", "notDetermined", "granted", "granted", "granted", "granted"}));
    EXPECT_EQ(warnings->lines(), std::vector<std::string>{"pellix_capture::permissions permission status unavailable "
                                                          "kind=camera err=platform error: bridge returned 7 for camera"});
}

TEST(PermissionCommands, ARequestAnsweredIsOnTheBusFirstAndARefusedOneNotAtAll)
{
    auto app = CommandApp::start(odd_module());
    ASSERT_TRUE(app);
    const Answer granted = app->invoke("request_permission", R"({"kind":"microphone"})");
    EXPECT_EQ(granted.json, R"("granted")");
    // The number of events already published when the answer arrived. A value of 0 would mean that
    // the UI could hear the answer before the event.
    EXPECT_EQ(granted.events_before, 1u) << "published before the answer";
    EXPECT_EQ(app->events(), std::vector<std::string>{permissions_changed});

    // The object form names the kind by its one key.
    const Answer refused = app->invoke("request_permission", R"({"kind":{"camera":null}})");
    // The same code 7 that a listing turns into `notDetermined` is an error for a request, because
    // here the caller asked about this one kind.
    EXPECT_EQ(refused.json, R"({"message":"platform error: bridge returned 7 for camera"})");
    EXPECT_EQ(app->events(), std::vector<std::string>{permissions_changed}) << "nothing more";
}

TEST(PermissionCommands, NoSettingsPaneOpensForAnyKind)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    for (const char* kind : {"screenRecording", "microphone", "camera", "accessibility", "inputMonitoring",
             "speechRecognition", "audioCapture"}) {
        SCOPED_TRACE(kind);
        // The call itself succeeds and its answer is the JSON value `false`, so the caller can
        // tell that nothing was opened.
        EXPECT_EQ(app->call("open_permission_settings", fmt::format(R"({{"kind":"{}"}})", kind)), "false");
    }
    EXPECT_TRUE(app->events().empty());
    // Gives a start half a second to show up before concluding that there was none. The opener
    // runs as a separate process, so looking at once could miss it.
    EXPECT_TRUE(app->opener().wait_for(1, std::chrono::milliseconds(500)).empty()) << "nothing is started instead";
}

TEST(OpenerCommands, TheFeedbackPagesAndTheLogFolderGoToXdgOpen)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    for (const char* page : {"feedback", "feature", "bug", "review"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(app->call("open_website", fmt::format(R"({{"page":"{}"}})", page)), "null");
    }
    // Makes sure that the folder found afterwards was made by the command and not by the start of
    // the application.
    ASSERT_FALSE(fs::exists(app->log_dir()));
    EXPECT_EQ(app->call("open_logs_folder"), "null");
    EXPECT_TRUE(fs::is_directory(app->log_dir()));
    // The mask keeps the nine permission bits and the comparison is exact, so 0700 passes and 0750
    // does not.
    EXPECT_EQ((fs::status(app->log_dir()).permissions() & fs::perms::all), fs::perms::owner_all)
        << "the log's folder is the user's alone";
    // Each inner list holds the arguments of one start. The page name becomes `type` and the
    // application's version becomes `v`; the log folder is passed as a plain path.
    std::vector<std::vector<std::string>> expected{
        {"https://pellix.app/feedback?type=feedback&v=0.1.3"},
        {"https://pellix.app/feedback?type=feature&v=0.1.3"},
        {"https://pellix.app/feedback?type=bug&v=0.1.3"},
        {"https://pellix.app/feedback?type=review&v=0.1.3"},
        {app->log_dir().string()},
    };
    // Each start is a process of its own; they write in whatever order they run.
    auto started = app->opener().wait_for_started(expected.size());
    // Both lists are sorted, so the comparison checks which starts took place and how many, but
    // not their order.
    std::ranges::sort(started);
    std::ranges::sort(expected);
    EXPECT_EQ(started, expected);
}

TEST(OpenerCommands, WhatCannotBeOpenedStartsNothing)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    // Used as the whole `PATH`, an empty folder means that no `xdg-open` can be found.
    pellix_testing::ScratchFolder empty;
    // A path that leads through a regular file cannot be made into a folder, which gives the last
    // case its failure.
    pellix_testing::write_content(app->root() / "blocker", "a file where a folder would go");
    struct Case {
        const char* name;
        const char* command;
        const char* args;
        std::optional<std::string> path;
        std::optional<std::string> state_home;
        std::string answer;
    };
    const std::string not_started = R"({"message":"I/O error: could not start xdg-open: No such file or directory"})";
    // The page must match exactly: `Feedback` differs from an accepted name only in its capital,
    // and `review/../../x` merely begins with one. The log folder's error names `blocker`, the
    // part of the path that is in the way, and not the longer path below it.
    const Case cases[] = {
        {"another page", "open_website", R"({"page":"Feedback"})", std::nullopt, std::nullopt,
            R"({"message":"invalid input: unknown page Feedback"})"},
        {"a page with a path", "open_website", R"({"page":"review/../../x"})", std::nullopt, std::nullopt,
            R"({"message":"invalid input: unknown page review/../../x"})"},
        {"no xdg-open for a page", "open_website", R"({"page":"bug"})", empty.path().string(), std::nullopt, not_started},
        {"a log folder that cannot be made", "open_logs_folder", "{}", std::nullopt, (app->root() / "blocker" / "state").string(),
            fmt::format(R"({{"message":"I/O error: Not a directory: {}"}})", (app->root() / "blocker").string())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the `if` so that the changed variable lasts through the call, and
        // inside the loop so that it ends with its case. Without a value the environment is left
        // as it is.
        std::optional<ScopedEnvironment> path;
        if (c.path)
            path.emplace("PATH", *c.path);
        std::optional<ScopedEnvironment> state_home;
        if (c.state_home)
            state_home.emplace("XDG_STATE_HOME", *c.state_home);
        const Snapshot before = app->snapshot();
        EXPECT_EQ(app->call(c.command, c.args), c.answer);
        // A refused call must also leave the files as they were, so no half-made log folder may
        // remain.
        EXPECT_EQ(app->snapshot(), before);
    }
    // Without xdg-open the log folder is made all the same; only the start fails.
    {
        ScopedEnvironment path("PATH", empty.path().string());
        EXPECT_EQ(app->call("open_logs_folder"), not_started);
        EXPECT_TRUE(fs::is_directory(app->log_dir()));
    }
    // One wait at the end covers every call above, since none of them should have started
    // anything.
    EXPECT_TRUE(app->opener().wait_for(1, std::chrono::milliseconds(500)).empty());
    EXPECT_TRUE(app->events().empty());
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
