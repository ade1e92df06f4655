// The flow's refusals and failures, which need no X server or audio server: each leaves nothing
// of its bundle behind and reports exactly one RecordingFailed with the error's display text.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/recording_flow.hpp"
#include "flow/test_app.hpp"
#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_capture/recorder/running_capture.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_testing/scoped_environment.hpp"

namespace pellix_desktop_lib::flow {
namespace {

using pellix_core::Result;
using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::domain::recording::RecordingId;
using pellix_core::events::AppEvent;
namespace app_event = pellix_core::events::app_event;
using testing::TestApp;

// A capture that delivers nothing, to hold the recorder while a second start is tried.
class SilentCapture final : public pellix_capture::recorder::RunningCapture {
public:
    pellix_capture::pipeline::CapturePipeline& pipeline() override { return m_pipeline; }
    bool stop_cursor() override { return false; }
    bool stop_keys() override { return false; }
    Result<void> stop_stream() override { return {}; }
    void stop_devices() override { }

private:
    pellix_capture::pipeline::CapturePipeline m_pipeline{nullptr, nullptr};
};

RecordingRequest request_of(CaptureSource source)
{
    RecordingRequest request;
    request.source = std::move(source);
    return request;
}

std::vector<std::string> messages_of(const pellix_core::log::CaptureSink& sink, std::string_view target)
{
    std::vector<std::string> messages;
    for (const auto& record : sink.records()) {
        if (record.target == target)
            messages.push_back(record.message);
    }
    return messages;
}

TEST(RecordingFlow, StartWhileRecordingIsRefusedAndLeavesTheRecordingAlone)
{
    TestApp test;
    const RecordingId running = *RecordingId::generate();
    const std::filesystem::path running_bundle = test.root / "running.pellix";
    auto claimed = test.app.recorder->begin([&]() -> Result<pellix_capture::recorder::NewRecording> {
        return pellix_capture::recorder::NewRecording{running, "Running", running_bundle,
            request_of(CaptureSource::Display{1}), std::make_unique<SilentCapture>()};
    });
    ASSERT_TRUE(claimed) << claimed.error().display();
    test.published();
    test.app.current_call.set("us.zoom.xos");

    begin_recording(test.app, request_of(CaptureSource::Display{1}));

    EXPECT_EQ(test.published(),
        std::vector<AppEvent>{app_event::RecordingFailed{"invalid input: a recording is already in progress"}});
    // The main window comes back even over the running recording.
    EXPECT_EQ(test.windows->calls(), (std::vector<std::string>{"hide", "show"}));
    const auto status = test.app.recorder->status();
    EXPECT_EQ(status.state, RecorderState::Recording);
    EXPECT_EQ(status.recording_id, running);
    // The call may be the running recording's.
    EXPECT_EQ(test.app.current_call.get(), "us.zoom.xos");
    EXPECT_FALSE(std::filesystem::exists(test.app.default_recordings_dir));
    (void)test.app.recorder->stop();
}

TEST(RecordingFlow, FailedStartsLeaveNoBundle)
{
    struct Case {
        const char* name;
        RecordingRequest request;
        std::string expected; // the whole message, or its start for the system's texts
    };
    RecordingRequest missing_device = request_of(CaptureSource::Device{"no-such-device"});
    missing_device.system_audio = true;
    missing_device.camera = "no-such-camera";
    const std::vector<Case> cases{
        // The bundle exists with its marker when these fail; it goes again.
        {"device that is not there", missing_device, "platform error: device not found"},
    };
    pellix_testing::ScopedEnvironment no_test_devices("PELLIX_TEST_DEVICES", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp test;
        auto sink = std::make_shared<pellix_core::log::CaptureSink>();
        pellix_core::log::ScopedSink installed(sink);
        test.app.current_call.set("us.zoom.xos");

        begin_recording(test.app, c.request);

        EXPECT_EQ(test.published(), std::vector<AppEvent>{app_event::RecordingFailed{c.expected}});
        EXPECT_EQ(test.windows->calls(), (std::vector<std::string>{"hide", "show"}));
        EXPECT_EQ(test.app.recorder->status().state, RecorderState::Idle);
        EXPECT_TRUE(std::filesystem::is_directory(test.app.default_recordings_dir));
        EXPECT_TRUE(test.bundles().empty());
        EXPECT_EQ(messages_of(*sink, log_target), std::vector<std::string>{"could not start recording"});
        // A call that was not recorded brings no "call ended" prompt later.
        EXPECT_EQ(test.app.current_call.get(), std::nullopt);
    }
}

// Refused before anything is created: not the recordings folder, not a bundle with its marker.
// A recordings folder that could not hold a bundle shows that nothing was tried first.
TEST(RecordingFlow, AnAudioOnlyRecordingWithoutAudioIsRefusedFirst)
{
    struct Case {
        const char* name;
        std::filesystem::path folder; // inside the scratch folder; empty for the default
    };
    const std::vector<Case> cases{{"default folder", ""}, {"folder below a file", "file/Pellix"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp test;
        pellix_testing::write_content(test.root / "file", "");
        if (!c.folder.empty())
            test.app.default_recordings_dir = test.root.path() / c.folder;
        auto sink = std::make_shared<pellix_core::log::CaptureSink>();
        pellix_core::log::ScopedSink installed(sink);
        RecordingRequest silent_call = request_of(CaptureSource::None{});
        silent_call.title = "Quiet";

        begin_recording(test.app, silent_call);

        EXPECT_EQ(test.published(),
            std::vector<AppEvent>{app_event::RecordingFailed{"invalid input: choose at least one audio source"}});
        EXPECT_EQ(test.windows->calls(), (std::vector<std::string>{"hide", "show"}));
        EXPECT_EQ(test.app.recorder->status().state, RecorderState::Idle);
        EXPECT_FALSE(std::filesystem::exists(test.app.default_recordings_dir));
        EXPECT_EQ(messages_of(*sink, log_target), std::vector<std::string>{"could not start recording"});
    }
}

TEST(RecordingFlow, RecordingsFolderThatCannotHoldBundlesFailsTheStart)
{
    struct Case {
        const char* name;
        std::filesystem::path folder; // inside the scratch folder
        std::string expected_start;
    };
    const std::vector<Case> cases{
        {"not UTF-8", "Vid\xe9os", "invalid input: recordings folder path is not valid UTF-8"},
        {"below a file", "file/Pellix", "I/O error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp test;
        pellix_testing::write_content(test.root / "file", "");
        test.app.default_recordings_dir = test.root.path() / c.folder;

        begin_recording(test.app, request_of(CaptureSource::Display{1}));

        auto events = test.published();
        ASSERT_EQ(events.size(), 1u);
        const auto& failed = std::get<app_event::RecordingFailed>(events[0]);
        EXPECT_TRUE(failed.message.starts_with(c.expected_start)) << failed.message;
        EXPECT_EQ(test.windows->calls(), (std::vector<std::string>{"hide", "show"}));
        EXPECT_FALSE(std::filesystem::exists(test.app.default_recordings_dir));
    }
}

// A settings file written before folders were checked can still name a relative folder (it would
// follow the working folder) or one with a NUL byte (the system would cut the name there).
TEST(RecordingFlow, RecordingsFolderFromAnOldSettingsFileMustBeAbsolute)
{
    struct Case {
        const char* name;
        std::string json_folder; // as written in the file
        std::filesystem::path created_if_used; // inside the scratch folder, which is the working folder
    };
    const std::vector<Case> cases{
        {"relative", "Recordings", "Recordings"},
        {"relative to the working folder", "./Videos/Pellix", "Videos"},
        {"empty", "", ""},
        {"with a NUL byte", "{root}/cut\\u0000off", "cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp test;
        std::string folder = c.json_folder;
        if (const auto at = folder.find("{root}"); at != std::string::npos)
            folder.replace(at, 6, test.root.path().string());
        pellix_testing::write_content(test.root / "settings.json", "{\"recordingsDir\": \"" + folder + "\"}");
        test.app.settings = std::make_shared<pellix_storage::settings::SettingsStore>(
            pellix_storage::settings::SettingsStore::load(test.root.path()));
        ASSERT_TRUE(test.app.settings->get().recordings_dir);
        const std::filesystem::path working_folder = std::filesystem::current_path();
        std::filesystem::current_path(test.root.path());

        begin_recording(test.app, request_of(CaptureSource::Display{1}));

        std::filesystem::current_path(working_folder);
        EXPECT_EQ(test.published(),
            std::vector<AppEvent>{
                app_event::RecordingFailed{"invalid input: recordings folder must be an absolute path"}});
        EXPECT_EQ(test.windows->calls(), (std::vector<std::string>{"hide", "show"}));
        EXPECT_EQ(test.app.recorder->status().state, RecorderState::Idle);
        if (!c.created_if_used.empty()) {
            EXPECT_FALSE(std::filesystem::exists(test.root.path() / c.created_if_used));
        }
        EXPECT_FALSE(std::filesystem::exists(test.app.default_recordings_dir));
    }
}

TEST(RecordingFlow, FinishWithoutRecordingStillForgetsTheCallAndShowsTheWindow)
{
    TestApp test;
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink installed(sink);
    test.app.current_call.set("us.zoom.xos");

    finish_recording(test.app);

    EXPECT_EQ(test.app.current_call.get(), std::nullopt);
    EXPECT_EQ(test.windows->calls(), std::vector<std::string>{"show"});
    // "not recording" publishes nothing; the flow only logs it.
    EXPECT_TRUE(test.published().empty());
    EXPECT_EQ(messages_of(*sink, log_target), std::vector<std::string>{"could not save recording"});
}

} // namespace
} // namespace pellix_desktop_lib::flow
