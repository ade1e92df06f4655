// The setup run in this process over fresh folders: the order of its steps around the
// application state, its outcomes, and what it leaves behind. The executable's own start is
// tested in the shell's process tests.

#include "shell/setup/app_setup.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/asset_scope.hpp"
#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "state/app_state.hpp"

namespace pellix_desktop_lib::shell::setup {
namespace {

namespace fs = std::filesystem;
namespace log = pellix_core::log;
using namespace std::chrono_literals;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_testing::ScopedEnvironment;
using pellix_testing::ScratchFolder;

// Counts how often the main window is asked to show and ignores requests to hide it. The counter
// is atomic so that a call from another thread can be counted while the test reads it.
class CountedWindows final : public flow::WindowOperations {
public:
    void hide_main_window() override { }
    void show_main_window() override { ++shown; }
    std::atomic<int> shown = 0;
};

// An interrupted bundle with a second of sound, in `recordings`.
void add_interrupted_bundle(const fs::path& recordings, std::string_view id, const std::string& title)
{
    // The title is also the name of the bundle, so its stem gives the title back; the step order
    // test uses this to predict the order of recovery.
    const fs::path bundle = recordings / (title + ".pellix");
    fs::create_directories(bundle);
    pellix_capture::recorder::Marker marker;
    // The results of both parse calls are dereferenced unchecked, so `id` has to be a well-formed
    // recording ID.
    marker.recording = {*RecordingId::parse(id), title, RecordingKind::Screen,
        *pellix_core::time::UtcTime::parse_rfc3339("2025-03-04T12:00:00Z"), 0, pellix_core::domain::recording::BundlePath(bundle)};
    // No screen, window or camera is involved: the marker announces system audio alone, which
    // matches the movie written below with its single sound track.
    marker.request.source = CaptureSource::None{};
    marker.request.system_audio = true;
    // The marker is what makes the bundle count as interrupted. A failed ASSERT in this helper
    // leaves only the helper; the calling test goes on.
    ASSERT_TRUE(pellix_capture::recorder::write_marker(bundle, marker));
    // One second of silence, 48 kHz mono. run_ffmpeg returns text, and an empty one is taken as
    // success, so a failure shows up as the differing string.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", "1", "-c:a",
                  "pcm_s16le", (bundle / "recording.mov").string()}),
        "");
}

// Gives each test its own home, data and configuration folders and a sink that collects the log.
// Tests vary the later steps through input() and read the log through messages() or records().
class AppSetupTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the environment and the sink are already in
    // place. Debug for the pellix targets lets their finer records reach the sink.
    AppSetupTest() { log::set_filter("info,pellix=debug"); }

    fs::path data_dir() const { return m_root / "data" / "app.pellix.desktop"; }
    fs::path default_recordings() const { return m_root / "home" / "Videos" / "Pellix"; }

    // Steps that are not given stay empty functions, which the setup has to accept. The windows
    // are shared with the fixture, so a test can read the counter after the setup.
    SetupInput input(LaterSteps later = {}) const { return {.windows = m_windows, .later = std::move(later)}; }

    // The messages logged so far by the setup, the recovery, the settings and the test's steps.
    std::vector<std::string> messages() const
    {
        // Keeps the order of logging. The steps of a test log under the target "test", so their
        // place among the setup's own messages can be read from this one list.
        std::vector<std::string> texts;
        for (const auto& record : m_capture->records())
            if (record.target.starts_with("pellix_desktop_lib") || record.target.starts_with("pellix_capture::recovery") ||
                record.target.starts_with("pellix_storage") || record.target == "test")
                texts.push_back(record.message);
        return texts;
    }
    std::vector<log::CaptureSink::Captured> records() const { return m_capture->records(); }

    // Has to stay the first member: the environment members below build their paths from it when
    // they are initialised. Members are destroyed in reverse, so the variables are put back before
    // the folder goes.
    ScratchFolder m_root;
    std::shared_ptr<CountedWindows> m_windows = std::make_shared<CountedWindows>();

private:
    ScopedEnvironment m_home{"HOME", (m_root / "home").string()};
    ScopedEnvironment m_data{"XDG_DATA_HOME", (m_root / "data").string()};
    ScopedEnvironment m_config{"XDG_CONFIG_HOME", (m_root / "config").string()};
    // Points at an audio server that does not exist, so the result does not depend on one running
    // on the machine.
    ScopedEnvironment m_audio{"PULSE_SERVER", std::string(pellix_testing::absent_audio_server)};
    // Declared before m_sink, which is initialised from it.
    std::shared_ptr<log::CaptureSink> m_capture = std::make_shared<log::CaptureSink>();
    log::ScopedSink m_sink{m_capture};
};

TEST_F(AppSetupTest, TheStepsRunInOrderAroundTheApplicationState)
{
    add_interrupted_bundle(default_recordings(), "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c", "Alpha");
    add_interrupted_bundle(default_recordings(), "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "Beta");
    // A directory lists its entries in no particular order. The test therefore notes the order the
    // iterator gives and later expects the recovery to follow it, instead of assuming Alpha before
    // Beta.
    std::vector<std::string> scan_order;
    for (const auto& entry : fs::directory_iterator(default_recordings()))
        scan_order.push_back(entry.path().stem().string());

    // Declared before the steps because the first of them holds a reference to it and looks into
    // it while the setup runs.
    state::ManagedState managed;
    LaterSteps later{
        .forward_events =
            [&](pellix_core::events::EventReceiver) {
                log::info("test", "forwarding");
                EXPECT_EQ(managed.try_state<state::AppState>(), nullptr) << "the forwarder starts before the state";
            },
        .start_updates =
            [&](state::ManagedState& store) {
                log::info("test", "updates");
                // The opposite of the check in the forwarder: by now the state must be in the
                // store, with its folders prepared.
                const auto app = store.try_state<state::AppState>();
                ASSERT_NE(app, nullptr);
                EXPECT_TRUE(fs::is_directory(app->data_dir / "backgrounds")) << "prepared before the updates";
            },
        .create_tray =
            [](state::ManagedState&) -> pellix_core::Result<void> {
                log::info("test", "tray");
                return {};
            },
        .register_shortcut =
            [](state::ManagedState&) -> pellix_core::Result<void> {
                log::info("test", "shortcut");
                return {};
            },
    };
    auto outcome = app_setup(input(std::move(later)), managed);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
    EXPECT_TRUE(std::holds_alternative<Started>(*outcome));

    // The whole list is compared, so an extra message fails as well as a wrong order. The
    // forwarder comes before the recovery, so it is there for events of the later steps; each of
    // the two bundles leaves one message, the summary follows, and updates, tray and shortcut come
    // last.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Pellix starting", "forwarding", "recovered interrupted recording",
                              "recovered interrupted recording", "recovered interrupted recordings", "updates", "tray",
                              "shortcut"}));
    for (const auto& record : records()) {
        if (record.message == "recovered interrupted recordings") {
            // Fields are captured as text, hence "2" and not a number.
            EXPECT_EQ(record.field("count"), "2");
        }
        if (record.message == "Pellix starting") {
            EXPECT_FALSE(record.field("bridge").empty()) << "the module's version";
        }
    }

    const auto app = managed.try_state<state::AppState>();
    ASSERT_NE(app, nullptr);
    // Taking hands the titles over and empties the list, so the second call on the next line
    // returns nothing.
    EXPECT_EQ(app->take_recovered_recordings(), scan_order);
    EXPECT_TRUE(app->take_recovered_recordings().empty());
    EXPECT_EQ(app->library->list()->size(), 2u);
    EXPECT_EQ(app->data_dir, data_dir());
    EXPECT_EQ(app->default_recordings_dir, default_recordings());
    EXPECT_EQ(app->recordings_dir(), default_recordings());
    // The mask leaves the nine permission bits, which must be exactly 0700.
    EXPECT_EQ(fs::status(data_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
    const auto scope = managed.try_state<bridge::AssetScope>();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->roots().size(), 2u) << "the recordings folder and the backgrounds folder";
}

TEST_F(AppSetupTest, AFailingLaterStepEndsTheStartWithItsError)
{
    state::ManagedState managed;
    bool shortcut = false;
    LaterSteps later{
        .forward_events = {},
        .start_updates = {},
        .create_tray = [](state::ManagedState&) -> pellix_core::Result<void> {
            return std::unexpected(pellix_core::CoreError::platform("no tray"));
        },
        .register_shortcut =
            [&](state::ManagedState&) -> pellix_core::Result<void> {
                shortcut = true;
                return {};
            },
    };
    auto outcome = app_setup(input(std::move(later)), managed);
    ASSERT_FALSE(outcome.has_value());
    // The text given to the error is "no tray"; display() puts the kind in front of it.
    EXPECT_EQ(outcome.error().display(), "platform error: no tray");
    // The flag is set only inside the shortcut step, so it shows whether the setup went on after
    // the tray had failed.
    EXPECT_FALSE(shortcut) << "nothing after a fatal step runs";
}

TEST_F(AppSetupTest, ADataFolderThatCannotBeMadeEndsTheStart)
{
    // XDG_DATA_HOME now names an ordinary file, so the application's folder cannot be created
    // below it.
    pellix_testing::write_content(m_root / "data", "a file where the folder goes");
    state::ManagedState managed;
    auto outcome = app_setup(input(), managed);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind(), pellix_core::ErrorKind::Io);
    // The setup ended before it stored any state, so nothing is left that looks like a running
    // application.
    EXPECT_EQ(managed.try_state<state::AppState>(), nullptr);
}

TEST_F(AppSetupTest, ASecondStartOnTheFolderOnlyShowsTheFirstsWindow)
{
    // Has to outlive the second setup, since the first instance must still be there to answer it.
    state::ManagedState first;
    ASSERT_TRUE(app_setup(input(), first).has_value());
    const auto first_state = first.try_state<state::AppState>();

    state::ManagedState second;
    // A separate counter shows whose window was asked to appear: the first instance's goes to 1
    // and this one stays at 0.
    auto other_windows = std::make_shared<CountedWindows>();
    auto outcome = app_setup({.windows = other_windows, .later = {}}, second);
    // Finding another instance is not an error. It is a second kind of successful outcome, which
    // the caller has to tell apart from Started.
    ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
    ASSERT_TRUE(std::holds_alternative<AnotherInstance>(*outcome));
    EXPECT_TRUE(std::get<AnotherInstance>(*outcome).reached);
    // Read without waiting: the first instance must have handled the request by the time the
    // second setup returns.
    EXPECT_EQ(m_windows->shown.load(), 1);
    EXPECT_EQ(other_windows->shown.load(), 0);
    EXPECT_EQ(second.try_state<state::AppState>(), nullptr) << "nothing else was started";
}

TEST_F(AppSetupTest, TheScopeFollowsALaterRecordingsFolder)
{
    state::ManagedState managed;
    ASSERT_TRUE(app_setup(input(), managed).has_value());
    const auto app = managed.try_state<state::AppState>();
    const auto scope = managed.try_state<bridge::AssetScope>();
    // Works on a copy; nothing changes for the application until save.
    auto settings = app->settings->get();
    settings.recordings_dir = m_root / "Elsewhere";
    ASSERT_TRUE(app->settings->save(settings));
    // Published after the save, so whoever handles the event already finds the new folder in the
    // settings.
    app->events.publish(pellix_core::events::app_event::SettingsChanged{});

    // recordings_dir() follows the settings at once, whereas the scope catches up later and is
    // waited for below.
    EXPECT_EQ(app->recordings_dir(), m_root / "Elsewhere");
    EXPECT_EQ(app->default_recordings_dir, default_recordings()) << "the state's own field stays";
    // The folder need not exist, and fs::canonical would fail for a missing path. The weak form
    // resolves the part that exists, so the comparison also holds when the scratch folder is
    // reached through a link.
    const auto canonical = fs::weakly_canonical(m_root / "Elsewhere").string();
    bool allowed = false;
    // The scope is updated outside this call, so the test looks every 20 ms for up to 5 s, about
    // 250 times, and stops as soon as the folder appears.
    for (auto waited = 0ms; waited < 5s && !allowed; waited += 20ms) {
        for (const auto& root : scope->roots())
            allowed = allowed || root.path == canonical;
        if (!allowed)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(allowed);
}

} // namespace
} // namespace pellix_desktop_lib::shell::setup
