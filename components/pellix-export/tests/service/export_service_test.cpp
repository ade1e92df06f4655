// The export service over a real library, render service and bundle, with a stand-in for the
// media module's exporter.

#include "fake_exporter.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "export_events.hpp"
#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_export/service/export_service.hpp"
#include "pellix_render/motion/sample_at.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_testing/fixture_bundle.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"

namespace pellix_export::service {
namespace {

using namespace std::chrono_literals;
using pellix_core::ErrorKind;
using pellix_core::domain::exporting::ExportFormat;
using pellix_core::domain::exporting::ExportSettings;
using testing::described;
using testing::ExportEvents;
using testing::fake_exporter;

namespace editor = pellix_core::domain::editor;

// Presses at 5000 and 6000: the first document zooms in around them.
constexpr const char* cursor_lines = "{\"t\":0,\"x\":0.10000,\"y\":0.20000,\"b\":0,\"c\":\"arrow\"}\n"
                                     "{\"t\":5000,\"x\":0.50000,\"y\":0.50000,\"b\":1,\"c\":\"pointer\"}\n"
                                     "{\"t\":5100,\"x\":0.50000,\"y\":0.50000,\"b\":0,\"c\":\"pointer\"}\n"
                                     "{\"t\":6000,\"x\":0.60000,\"y\":0.40000,\"b\":1,\"c\":\"ibeam\"}\n";

// A folder that cannot be opened, such as a missing one, gives an empty list through the error
// code where the plain iterator would throw. Names are sorted because directory order is
// unspecified.
std::vector<std::string> folder_names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own bundle, renderer and service, while the fake exporter is shared by the
// whole program and so is reset in SetUp. Tests queue a request, wait for its outcome on
// m_events_seen, then look at the job text the fake received.
class ExportServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::reset_fake_exporter();
        ASSERT_TRUE(m_bundle.ready());
        m_renderer = pellix_render::service::RenderService::create(m_bundle.library(), testing::fake_exporter_api());
        auto started = ExportService::start(
            m_bundle.library(), m_renderer, m_events, testing::fake_exporter_api(), m_exports);
        ASSERT_TRUE(started) << started.error().display();
        m_service.emplace(std::move(*started));
    }

    // Runs before the fixture's members are destroyed, so a test that stops early between
    // hold_exports and release_exports does not leave the worker held while the service goes down.
    void TearDown() override { testing::release_exports(); }

    ExportRequest request(ExportSettings settings = mp4_settings()) const
    {
        return ExportRequest{m_exports, std::move(settings), {}, m_bundle.id()};
    }

    // Sets no format, so the tests that expect an .mp4 name rely on the default of ExportSettings.
    static ExportSettings mp4_settings()
    {
        ExportSettings settings;
        settings.fps = 30;
        settings.caption_files = false;
        return settings;
    }

    // The outcome's line after queuing one export with `settings`.
    std::vector<std::string> exported(ExportSettings settings = mp4_settings())
    {
        // Blocks until an outcome arrives and returns the progress lines as well, so callers find
        // the outcome at back(). A refused request is only reported, and the wait then lasts until
        // its timeout.
        const auto queued = m_service->export_recording(request(std::move(settings)));
        EXPECT_TRUE(queued) << queued.error().display();
        return described(m_events_seen.until_outcome());
    }

    // The job text of the latest export, read under the fake's mutex because the worker thread is
    // the one that adds to the list. It is empty when nothing was exported, and parsing that would
    // throw.
    std::string last_job() const
    {
        const std::lock_guard lock(fake_exporter().mutex);
        return fake_exporter().exports.empty() ? std::string() : fake_exporter().exports.back().job;
    }

    std::size_t export_calls() const
    {
        const std::lock_guard lock(fake_exporter().mutex);
        return fake_exporter().exports.size();
    }

    // Replaces the bundle's editor.json, so the next export works from this project. Call it
    // before queuing.
    void store(const editor::EditorProject& project) const
    {
        m_bundle.write("editor.json", *project.serialize(pellix_core::json::Layout::Pretty));
    }

    bool becomes_idle() const { return becomes_idle(*m_service); }

    // Polls 200 times at 5 ms, about a second in all. The service clears current after it
    // publishes the final event, so a single check straight after until_outcome could still see
    // the recording.
    static bool becomes_idle(const ExportService& service)
    {
        for (int wait = 0; wait < 200; ++wait) {
            if (!service.current())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Declaration order matters: m_exports is derived from m_bundle, and m_events_seen subscribes
    // to m_events before SetUp starts a service. m_service stands last, so it is destroyed first,
    // while what it uses still exists.
    pellix_testing::FixtureBundle m_bundle;
    std::filesystem::path m_exports = m_bundle.data_folder() / "Movies" / "Exports";
    pellix_core::events::EventSender m_events = pellix_core::events::EventSender::create();
    ExportEvents m_events_seen{m_events};
    std::shared_ptr<pellix_render::service::RenderService> m_renderer;
    std::optional<ExportService> m_service;
};

TEST_F(ExportServiceTest, EventsBeginAtZeroAndComeOncePerWholePercent)
{
    struct Case {
        std::string name;
        std::vector<double> fractions;
        std::vector<std::string> progress;
    };
    // In the first row the opening 0 is the service's own event, and the first report, 0.004,
    // passes although its percent is also 0. After that only a higher percent counts: 0.009 is
    // still 0 and is dropped, 0.01 is 1, 0.0105 is still 1 and is dropped, 0.02 is 2.
    const Case cases[] = {
        {"a step under a percent is no event", {0.004, 0.009, 0.01, 0.0105, 0.02},
            {"progress 0", "progress 0.004", "progress 0.01", "progress 0.02"}},
        // 0.29 × 100 is 28.999…: the percent is 28, so 0.2905 reaches 29.
        {"percents are truncated", {0.29, 0.2905, 0.295}, {"progress 0", "progress 0.29", "progress 0.2905"}},
        {"never below the last one", {0.5, 0.2, 0.51}, {"progress 0", "progress 0.5", "progress 0.51"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::lock_guard lock(fake_exporter().mutex);
            fake_exporter().fractions = c.fractions;
        }
        std::vector<std::string> lines = exported();
        ASSERT_FALSE(lines.empty());
        const std::string outcome = lines.back();
        // The outcome is taken off so that the remaining lines can be compared as a whole list,
        // which also catches an extra or missing progress event.
        lines.pop_back();
        EXPECT_EQ(lines, c.progress);
        // The expected path is read from the job the fake was given, so this checks that the event
        // names the same file the service asked for.
        EXPECT_EQ(outcome, "finished " + nlohmann::json::parse(last_job())["output"].get<std::string>());
        EXPECT_TRUE(becomes_idle());
    }
}

TEST_F(ExportServiceTest, CurrentNamesTheRecordingWhileItExports)
{
    EXPECT_FALSE(m_service->current());
    // The hold keeps the export from ending before current is read, and wait_for_held makes sure
    // the worker has reached the exporter. Without both, the check would race with the worker.
    testing::hold_exports();
    ASSERT_TRUE(m_service->export_recording(request()));
    ASSERT_TRUE(testing::wait_for_held());
    EXPECT_EQ(m_service->current(), m_bundle.id());
    testing::release_exports();
    const auto lines = described(m_events_seen.until_outcome());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("finished "));
    EXPECT_TRUE(becomes_idle());
}

// A page that hears the outcome and asks at once which recording exports must still be told this
// one, so `current` is read from inside each event's publication, as early as anyone can see it.
TEST_F(ExportServiceTest, CurrentIsClearedOnlyAfterTheFinalEvent)
{
    // One event as published, with the answer current gave at that moment.
    struct Delivery {
        std::string line;
        std::optional<RecordingId> current;
    };
    std::mutex mutex;
    std::vector<Delivery> deliveries; // guarded by mutex
    // Set before anything is queued, so before the first event.
    std::optional<ExportService> watched;
    // This second service publishes through a callback in place of m_events directly. The callback
    // notes current first and forwards the event afterwards, so once the test has seen an outcome
    // its delivery is already in the list. watched is declared after the mutex and the list it
    // fills, and is therefore destroyed before them.
    auto started = ExportService::start(
        m_bundle.library(), m_renderer,
        [&](pellix_core::events::AppEvent event) {
            {
                const std::lock_guard lock(mutex);
                deliveries.push_back({described({event}).front(), watched->current()});
            }
            m_events.publish(std::move(event));
        },
        testing::fake_exporter_api(), m_exports);
    ASSERT_TRUE(started) << started.error().display();
    watched.emplace(std::move(*started));

    struct Case {
        std::string name;
        std::optional<std::string> reply;
        bool throws;
        std::string outcome;
    };
    // The three ways an export can end here: a path, an error reply and an exception. Each must
    // keep current set through its last event.
    const Case cases[] = {
        {"finished", R"({"path":"@OUTPUT@"})", false, "finished "},
        {"failed", R"({"error":"writing: No space left on device"})", false, "failed platform error: writing"},
        {"thrown", R"({"path":"@OUTPUT@"})", true, "failed platform error: the fake exporter broke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::lock_guard lock(fake_exporter().mutex);
            fake_exporter().reply = c.reply;
            fake_exporter().throws = c.throws;
            fake_exporter().writes_output = c.outcome.starts_with("finished");
        }
        {
            const std::lock_guard lock(mutex);
            // Drops the previous row's deliveries, so the indexes below line up with this row's
            // events.
            deliveries.clear();
        }
        ASSERT_TRUE(watched->export_recording(request()));
        const auto lines = described(m_events_seen.until_outcome());
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().starts_with(c.outcome)) << lines.back();
        {
            const std::lock_guard lock(mutex);
            // Equal sizes are required before indexing. Both lists hold the same events in the
            // same order, one seen inside publication and the other by the subscriber.
            ASSERT_EQ(deliveries.size(), lines.size());
            for (std::size_t index = 0; index < deliveries.size(); ++index) {
                EXPECT_EQ(deliveries[index].line, lines[index]);
                EXPECT_EQ(deliveries[index].current, m_bundle.id()) << "while publishing " << deliveries[index].line;
            }
        }
        // Waits for the worker to clear current, which also shows that it is cleared in the end
        // after a failure or an exception.
        EXPECT_TRUE(becomes_idle(*watched));
    }
}

TEST_F(ExportServiceTest, CancelStopsOnlyTheRunningExport)
{
    // Given while idle, it is forgotten.
    m_service->cancel();
    // If the idle cancel were remembered, this export would end as cancelled.
    auto lines = exported();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("finished ")) << lines.back();

    // Given before the module's first report, it stops the export at that report.
    testing::hold_exports();
    // Held again, so the cancel below surely arrives while the export runs and before it has
    // reported anything.
    ASSERT_TRUE(m_service->export_recording(request()));
    ASSERT_TRUE(testing::wait_for_held());
    m_service->cancel();
    testing::release_exports();
    lines = described(m_events_seen.until_outcome());
    // The module's first report, at 0, still counts; its answer stops the export.
    EXPECT_EQ(lines, (std::vector<std::string>{"progress 0", "progress 0", "failed platform error: Export cancelled."}));
    {
        const std::lock_guard lock(fake_exporter().mutex);
        // One answer, and it is false: the fake made a single report, was told to stop, and did
        // not report again.
        EXPECT_EQ(fake_exporter().exports.back().answers, std::vector<bool>{false});
    }
    EXPECT_TRUE(becomes_idle());
    // The name it had taken is free again.
    EXPECT_EQ(folder_names(m_exports), std::vector<std::string>{"Demo.mp4"});
}

TEST_F(ExportServiceTest, TheModulesReplyDecidesTheOutcome)
{
    struct Case {
        std::string name;
        std::optional<std::string> reply;
        bool throws;
        std::string outcome;
        // The warnings logged, "message: field".
        std::vector<std::string> logged;
    };
    // Both outcome and log lines are matched as prefixes, so the rows for a missing path can stop
    // at "serialization error: " without fixing the parser's wording. An absent reply and a throw
    // must end as failures too, each with exactly one log line.
    const Case cases[] = {
        {"no warnings", R"({"path":"@OUTPUT@"})", false, "finished @OUTPUT@", {}},
        {"warnings", R"({"path":"@OUTPUT@","warnings":["The music was left out: x","b"]})", false,
            "finished @OUTPUT@", {"export warning: The music was left out: x", "export warning: b"}},
        {"no path", R"({"warnings":[]})", false, "failed serialization error: ", {"export failed: serialization error: "}},
        {"an error", R"({"error":"writing: No space left on device"})", false,
            "failed platform error: writing: No space left on device",
            {"export failed: platform error: writing: No space left on device"}},
        {"nothing", std::nullopt, false, "failed platform error: bridge returned nothing",
            {"export failed: platform error: bridge returned nothing"}},
        {"a throw", R"({"path":"@OUTPUT@"})", true, "failed platform error: the fake exporter broke",
            {"export failed: platform error: the fake exporter broke"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sink for each row, installed until the end of the loop body, so the records of
        // one export are not counted for the next.
        auto log = std::make_shared<pellix_core::log::CaptureSink>();
        const pellix_core::log::ScopedSink capturing(log);
        {
            const std::lock_guard lock(fake_exporter().mutex);
            fake_exporter().reply = c.reply;
            fake_exporter().throws = c.throws;
            // A module that fails writes nothing.
            fake_exporter().writes_output = c.outcome.starts_with("finished");
        }
        const auto lines = exported();
        ASSERT_FALSE(lines.empty());
        const std::string output = nlohmann::json::parse(last_job())["output"].get<std::string>();
        std::string expected = c.outcome;
        // The expected path is known only once the service has picked a name, so the 8 characters
        // of the placeholder are replaced by the job's output. Rows that fail have no placeholder
        // and stay as written.
        if (const std::size_t at = expected.find("@OUTPUT@"); at != std::string::npos)
            expected.replace(at, 8, output);
        EXPECT_TRUE(lines.back().starts_with(expected)) << lines.back();
        // Idle comes after the final event, so by then the worker has left this export and the
        // checks on its file and log do not run alongside it.
        EXPECT_TRUE(becomes_idle());
        // The worker goes on; a failure leaves no file of its own behind.
        EXPECT_EQ(std::filesystem::exists(output), c.outcome.starts_with("finished"));
        std::vector<std::string> logged;
        for (const auto& record : log->records()) {
            // Records of other targets or levels are skipped, as the renderer and library may log
            // to the same sink.
            if (record.target != "pellix_export::service" || record.level != pellix_core::log::Level::Warn)
                continue;
            // The two messages keep their detail in different fields: "err" for a failure,
            // "warning" for a warning. Only the failure is checked for the recording's id.
            const bool failed = record.message == "export failed";
            if (failed) {
                EXPECT_EQ(record.field("id"), m_bundle.id().to_string());
            }
            logged.push_back(record.message + ": " + record.field(failed ? "err" : "warning"));
        }
        // Stops on a different count, since the loop indexes both lists together.
        ASSERT_EQ(logged.size(), c.logged.size());
        for (std::size_t index = 0; index < logged.size(); ++index)
            EXPECT_TRUE(logged[index].starts_with(c.logged[index])) << logged[index];
    }
}

TEST_F(ExportServiceTest, OnlyTheFiveFrameRatesAreQueued)
{
    // Takes 0, near misses such as 23, 29 and 59, and plausible rates such as 48 and 120. They are
    // refused by the call itself, so there is no event to wait for.
    for (const std::uint32_t fps : {0u, 23u, 29u, 48u, 59u, 120u}) {
        SCOPED_TRACE(fps);
        ExportSettings settings = mp4_settings();
        settings.fps = fps;
        const auto queued = m_service->export_recording(request(settings));
        ASSERT_FALSE(queued);
        EXPECT_EQ(queued.error().kind(), ErrorKind::InvalidInput);
        EXPECT_EQ(queued.error().message(), "frame rate must be 24, 25, 30, 50 or 60");
    }
    for (const std::uint32_t fps : {24u, 25u, 30u, 50u, 60u}) {
        SCOPED_TRACE(fps);
        ExportSettings settings = mp4_settings();
        settings.fps = fps;
        const auto lines = exported(settings);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().starts_with("finished ")) << lines.back();
        EXPECT_EQ(nlohmann::json::parse(last_job())["fps"], fps);
    }
    // Five accepted rates make five calls, so none of the six refused ones reached the exporter.
    EXPECT_EQ(export_calls(), 5u);
}

TEST_F(ExportServiceTest, TheFileTakesTheFirstFreeNameOfTheTitle)
{
    struct Case {
        std::string name;
        std::string title;
        std::vector<std::string> present;
        ExportFormat format;
        std::string expected;
    };
    // Each of the three separators in the first title becomes a dash, and a title that is blank
    // after trimming becomes "Recording". In the numbered row "Recording.mp4" and "Recording
    // 2.mp4" are taken, so the count goes on to 3. The extension is part of the name, so Demo.mp4
    // does not block Demo.mov.
    const Case cases[] = {
        {"separators", "a/b:c\\d", {}, ExportFormat::Mp4, "a-b-c-d.mp4"},
        {"only spaces", "   ", {}, ExportFormat::Mp4, "Recording.mp4"},
        {"trimmed", "  Demo  \t", {}, ExportFormat::Gif, "Demo.gif"},
        {"numbered", "", {"Recording.mp4", "Recording 2.mp4"}, ExportFormat::Mp4, "Recording 3.mp4"},
        {"another format is another name", "Demo", {"Demo.mp4"}, ExportFormat::Mov, "Demo.mov"},
        // Any entry takes the name, a dangling link too.
        {"a link", "Demo", {"@link Demo.mp4"}, ExportFormat::Mp4, "Demo 2.mp4"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each row, so files from earlier rows do not take names.
        const std::filesystem::path folder = m_bundle.data_folder() / ("names-" + std::to_string(++number));
        std::filesystem::create_directories(folder);
        for (const std::string& present : c.present) {
            // The marker is 6 characters long, so substr(6) leaves the link's own name. Its target
            // is never created, which makes the link dangle: a check that follows links would
            // wrongly find the name free.
            if (present.starts_with("@link "))
                std::filesystem::create_symlink(folder / "nowhere", folder / present.substr(6));
            else
                std::ofstream(folder / present) << "theirs";
        }
        pellix_testing::FixtureRecording recording;
        recording.id = "";
        recording.title = c.title;
        recording.folder = "names-" + std::to_string(number) + ".pellix";
        const auto meta = m_bundle.add_recording(recording);
        ExportSettings settings = mp4_settings();
        settings.format = c.format;
        // Uses the id that add_recording returned, since the one set above is empty.
        ASSERT_TRUE(m_service->export_recording(ExportRequest{folder, settings, {}, meta.id}));
        const auto lines = described(m_events_seen.until_outcome());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "finished " + (folder / c.expected).string());
        // Files that were there before must keep their content, which shows that the export did
        // not write over them. The dangling link has no content to read.
        for (const std::string& present : c.present) {
            if (!present.starts_with("@link ")) {
                EXPECT_EQ(pellix_testing::file_content(folder / present), "theirs");
            }
        }
    }

    // Two exports of one recording queued back to back: both run, in order, on the worker.
    const std::filesystem::path folder = m_bundle.data_folder() / "twice";
    // Both are queued before either outcome is read. The first takes Demo.mp4, so the second must
    // see that name as used when its turn comes and move on to Demo 2.mp4.
    ASSERT_TRUE(m_service->export_recording(ExportRequest{folder, mp4_settings(), {}, m_bundle.id()}));
    ASSERT_TRUE(m_service->export_recording(ExportRequest{folder, mp4_settings(), {}, m_bundle.id()}));
    // Each call stops at one outcome, so the second call reads the second export's events.
    EXPECT_EQ(described(m_events_seen.until_outcome()).back(), "finished " + (folder / "Demo.mp4").string());
    EXPECT_EQ(described(m_events_seen.until_outcome()).back(), "finished " + (folder / "Demo 2.mp4").string());
    // Looks at every run of this test, the rows above included, and expects each on the thread
    // with the exporter's name.
    const std::lock_guard lock(fake_exporter().mutex);
    for (const testing::FakeExport& run : fake_exporter().exports)
        EXPECT_EQ(run.thread, exporter_thread_name);
}

TEST_F(ExportServiceTest, AHiddenCameraIsLeftOutOfTheJob)
{
    // Empty files are enough, because the test only compares the path that the job names.
    m_bundle.write("webcam.mov", "");
    m_bundle.write("webcam-cutout.mov", "");
    struct Case {
        std::string name;
        bool visible;
        bool remove_background;
        std::optional<std::string> webcam;
    };
    // Both files are in the bundle for every row, so only the project's camera settings decide:
    // hidden gives null, shown gives the plain movie, and background removal picks the cutout.
    const Case cases[] = {
        {"hidden", false, false, std::nullopt},
        {"shown", true, false, "webcam.mov"},
        {"cut out", true, true, "webcam-cutout.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor::EditorProject project;
        project.segments = {{0, 10'000, 1}};
        project.style.camera.visible = c.visible;
        project.style.camera.remove_background = c.remove_background;
        // Saved before the export is queued, since the request passes on no project and the
        // service works from the stored one.
        store(project);
        ASSERT_TRUE(exported().back().starts_with("finished "));
        const auto webcam = nlohmann::json::parse(last_job())["webcam"];
        if (c.webcam)
            EXPECT_EQ(webcam, m_bundle.file(*c.webcam).string());
        else
            EXPECT_TRUE(webcam.is_null()) << webcam;
    }
}

TEST_F(ExportServiceTest, BadRequestsFailBeforeAnythingIsWritten)
{
    // English captions exist, so the "fr" row fails for its language alone and not because the
    // recording has no captions at all.
    pellix_core::domain::transcript::CaptionTrack english{"en", false, {{0, 1000, {}, "Hello"}}};
    ASSERT_TRUE(pellix_transcribe::captions::write_caption_files(m_bundle.bundle(), english));
    struct Case {
        std::string name;
        std::optional<std::string> burn_in;
        std::filesystem::path exports;
        std::string message;
    };
    // A well-formed language without captions is "not found", while one that could climb out of
    // the captions' folder is "invalid input".
    const Case cases[] = {
        {"captions not transcribed", "fr", m_exports, "not found: fr captions; transcribe the recording first"},
        {"no language", "../en", m_exports, "invalid input: invalid language"},
        // Replaced bytes would name another folder.
        {"a folder that is not UTF-8", std::nullopt, m_bundle.data_folder() / "Exp\xff" / "Exports",
            "invalid input: bad path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSettings settings = mp4_settings();
        settings.burn_in_captions = c.burn_in;
        // The request is accepted and the failure arrives as an event, unlike a bad frame rate,
        // which the call itself refuses.
        ASSERT_TRUE(m_service->export_recording(ExportRequest{c.exports, settings, {}, m_bundle.id()}));
        EXPECT_EQ(described(m_events_seen.until_outcome()).back(), "failed " + c.message);
        // Also holds when the folder was never created, because folder_names gives an empty list
        // for a missing one.
        EXPECT_TRUE(folder_names(c.exports).empty());
    }
    // None of the three rows got as far as the exporter.
    EXPECT_EQ(export_calls(), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_bundle.data_folder() / "Exp\xff"));

    // The language that was transcribed is drawn, on the edited timeline.
    ExportSettings settings = mp4_settings();
    settings.burn_in_captions = "en";
    EXPECT_TRUE(exported(settings).back().starts_with("finished "));
    EXPECT_EQ(nlohmann::json::parse(last_job())["captions"][0]["text"], "Hello");
}

TEST_F(ExportServiceTest, EveryFrameMovesAsThePreviewDoes)
{
    m_bundle.write("cursor.jsonl", cursor_lines);
    editor::EditorProject project;
    // Cuts out 3000 to 4000 and plays the rest at 1.5, so the output lasts 3000 + 5000 / 1.5,
    // about 6333 ms. At 30 fps that is some 190 frames, well over the 100 required below. The zoom
    // region lies inside the faster segment, so both are tested together.
    project.segments = {{0, 3000, 1}, {4000, 9000, 1.5}};
    project.zoom.regions = {editor::ZoomRegion{.start_ms = 4600, .end_ms = 7800, .scale = 2.0, .focus = {}, .loupe = false}};
    store(project);
    ASSERT_TRUE(exported().back().starts_with("finished "));

    // The plan comes from the same render service and stored project that the preview would use,
    // independently of the job.
    const auto state = m_renderer->editor_state(m_bundle.id(), {});
    ASSERT_TRUE(state) << state.error().display();
    const auto plan = m_renderer->frame_samples(m_bundle.id(), state->project);
    ASSERT_TRUE(plan) << plan.error().display();
    const auto job = nlohmann::json::parse(last_job());
    ASSERT_GT(job["frames"].size(), 100u);
    bool zoomed = false;
    for (const auto& frame : job["frames"]) {
        const auto t = frame["t"].get<std::uint32_t>();
        SCOPED_TRACE(t);
        // Samples the plan at the frame's own time. The values are compared exactly, so the job's
        // text must carry each double without losing digits.
        const editor::FrameSample sample = pellix_render::motion::sample_at(*plan, t);
        EXPECT_EQ(frame["zoom"].get<double>(), sample.zoom);
        EXPECT_EQ(frame["focusX"].get<double>(), sample.focus_x);
        EXPECT_EQ(frame["focusY"].get<double>(), sample.focus_y);
        // Presence is asserted first, because reading x from a null cursor would throw.
        ASSERT_EQ(frame["cursor"].is_null(), !sample.cursor.has_value());
        if (sample.cursor) {
            EXPECT_EQ(frame["cursor"]["x"].get<double>(), sample.cursor->x);
            EXPECT_EQ(frame["cursor"]["y"].get<double>(), sample.cursor->y);
        }
        // Remembers whether any frame was clearly zoomed. Without it the test would also pass on a
        // plan that never leaves zoom 1.
        zoomed = zoomed || sample.zoom > 1.5;
    }
    EXPECT_TRUE(zoomed);
}

TEST(PartialExports, OnlyTheModulesHiddenFilesAreSwept)
{
    pellix_testing::ScratchFolder folder;
    // The first two are swept: a leading dot, then ".partial-" and six letters or digits. The rest
    // stay: "long1234" has eight characters, the last name lacks the dot, and the others have no
    // such ending.
    for (const char* name : {".Demo.mp4.partial-AbC123", ".Demo 2.gif.partial-x9Y8z7", "Demo.mp4", ".notes",
             ".Demo.mp4.partial-long1234", "Demo.mp4.partial-AbC123"})
        std::ofstream(folder / name) << "x";
    // A directory whose name fits the pattern must stay, as only files are swept.
    std::filesystem::create_directory(folder / ".dir.partial-AbC123");
    sweep_partial_exports(folder.path());
    // The list is sorted by bytes, so the capital in ".Demo" comes before the "d" of ".dir".
    EXPECT_EQ(folder_names(folder.path()), (std::vector<std::string>{".Demo.mp4.partial-long1234", ".dir.partial-AbC123",
                                               ".notes", "Demo.mp4", "Demo.mp4.partial-AbC123"}));
    // A folder that does not exist must be passed over quietly; an exception here would fail the
    // test.
    sweep_partial_exports(folder / "missing");
}

} // namespace
} // namespace pellix_export::service
