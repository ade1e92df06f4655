// pellix-record: makes one recording through the desktop application's recording flow, with a
// real settings file, library and recorder in a data folder, and prints where it was saved.
//
//   pellix-record record --display <id|main> | --area x,y,w,h [--display <id|main>] | --window <id>
//                        | --device <id> | --audio-only
//                        [--system-audio] [--microphone] [--audio-app <bundle id>] [--hide-cursor]
//                        [--shortcuts] [--camera <id>] [--title <text>] [--seconds N]
//                        [--pause-at S --pause-for P] [--into <data folder>]
//
// Success prints the bundle folder on the first line and then its "project.json"; a recording
// that could not start or be saved prints the failure's text to standard error and exits with 1;
// a bad command line exits with 2. Without --into the data folder is a new temporary folder,
// which is kept.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "flow/recording_flow.hpp"
#include "pellix_capture/recorder/recorder_services.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_storage/library/library.hpp"
#include "record_options.hpp"

namespace {

using namespace pellix_desktop_lib::flow;
using pellix_core::domain::recording::CaptureSource;
using pellix_record::RecordOptions;
namespace app_event = pellix_core::events::app_event;

constexpr std::string_view usage =
    "usage: pellix-record record (--display <id|main> | --area x,y,w,h [--display <id|main>] | --window <id>\n"
    "                             | --device <id> | --audio-only)\n"
    "                            [--system-audio] [--microphone] [--audio-app <bundle id>] [--hide-cursor]\n"
    "                            [--shortcuts] [--camera <id>] [--title <text>] [--seconds N]\n"
    "                            [--pause-at S --pause-for P] [--into <data folder>]\n";

// A tool has no windows.
class NoWindows final : public WindowOperations {
public:
    void hide_main_window() override { }
    void show_main_window() override { }
};

int fail_usage(std::string_view problem)
{
    std::cerr << "pellix-record: " << problem << "\n" << usage;
    return 2;
}

int fail(std::string_view text)
{
    std::cerr << text << "\n";
    return 1;
}

std::optional<std::filesystem::path> make_data_folder(const std::optional<std::filesystem::path>& into)
{
    if (into) {
        std::error_code error;
        std::filesystem::create_directories(*into, error);
        if (error)
            return std::nullopt;
        return std::filesystem::absolute(*into, error);
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "pellix-record-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return std::filesystem::path(pattern);
}

// The display the X server calls primary, else its first one; the listing's error (which names
// the X display that could not be opened) otherwise.
pellix_core::Result<std::uint32_t> main_display_id()
{
    auto content = pellix_capture::targets::list_shareable_content(pellix_capture::targets::DesktopWindows::Exclude);
    if (!content)
        return std::unexpected(std::move(content).error());
    if (content->displays.empty())
        return std::unexpected(pellix_core::CoreError::not_found("no display to record"));
    return content->main_display_id.value_or(content->displays.front().id);
}

pellix_core::Result<void> place_on_main_display(RecordOptions& options)
{
    if (!options.on_main_display)
        return {};
    const std::uint32_t id = PELLIX_TRY(main_display_id());
    if (auto* display = std::get_if<CaptureSource::Display>(&options.request.source))
        display->display_id = id;
    if (auto* area = std::get_if<CaptureSource::Area>(&options.request.source))
        area->display_id = id;
    return {};
}

struct Outcome {
    std::optional<pellix_core::domain::recording::RecordingId> saved;
    std::optional<std::string> failure;
    // The recorder went back to idle without being asked: the recording stopped by itself (a
    // stream or its movie's writer failed) and has already been saved as far as possible.
    bool stopped_by_itself = false;
};

void note(Outcome& outcome, const pellix_core::events::AppEvent& event)
{
    if (const auto* saved = std::get_if<app_event::RecordingSaved>(&event))
        outcome.saved = saved->id;
    if (const auto* failed = std::get_if<app_event::RecordingFailed>(&event))
        outcome.failure = failed->message;
    if (const auto* changed = std::get_if<app_event::RecorderChanged>(&event);
        changed && changed->status.state == pellix_core::domain::capture::RecorderState::Idle)
        outcome.stopped_by_itself = true;
}

// Takes the events as they come for `seconds`; false, early, once the recording stopped by itself.
bool record_for(pellix_core::events::EventReceiver& receiver, Outcome& outcome, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    while (!outcome.stopped_by_itself) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return true;
        auto received = receiver.receive_for(left);
        if (const auto* event = std::get_if<pellix_core::events::AppEvent>(&received))
            note(outcome, *event);
    }
    return false;
}

// What is published until the events stop coming: after a stop by itself, the failure that caused
// it follows the save's own outcome.
void take_remaining(pellix_core::events::EventReceiver& receiver, Outcome& outcome)
{
    for (;;) {
        auto received = receiver.receive_for(std::chrono::milliseconds(200));
        const auto* event = std::get_if<pellix_core::events::AppEvent>(&received);
        if (!event)
            return;
        note(outcome, *event);
    }
}

// False when the recording stopped by itself on the way.
bool run_schedule(AppHandle& app, pellix_core::events::EventReceiver& receiver, Outcome& outcome,
    const RecordOptions& options)
{
    if (!options.pause_at)
        return record_for(receiver, outcome, options.seconds);
    if (!record_for(receiver, outcome, *options.pause_at))
        return false;
    (void)app.recorder->pause();
    if (!record_for(receiver, outcome, options.pause_for))
        return false;
    (void)app.recorder->resume();
    return record_for(receiver, outcome, options.seconds - *options.pause_at);
}

Outcome outcome_of(pellix_core::events::EventReceiver& receiver)
{
    Outcome outcome;
    for (;;) {
        auto received = receiver.try_receive();
        const auto* event = std::get_if<pellix_core::events::AppEvent>(&received);
        if (!event)
            return outcome;
        note(outcome, *event);
    }
}

int record(RecordOptions options)
{
    if (auto placed = place_on_main_display(options); !placed)
        return fail(placed.error().display());
    const auto data_dir = make_data_folder(options.into);
    if (!data_dir)
        return fail("could not make the data folder");
    auto opened = pellix_storage::library::Library::open(*data_dir);
    if (!opened)
        return fail(opened.error().display());
    auto library = std::make_shared<pellix_storage::library::Library>(std::move(*opened));
    auto events = pellix_core::events::EventSender::create();
    auto receiver = events.subscribe();
    namespace recorder = pellix_capture::recorder;
    AppHandle app{
        .settings = std::make_shared<pellix_storage::settings::SettingsStore>(
            pellix_storage::settings::SettingsStore::load(*data_dir)),
        .recorder = recorder::Recorder::create(
            {std::make_shared<recorder::SystemClock>(), std::make_shared<recorder::LibraryCatalog>(library),
                std::make_shared<recorder::MovieThumbnails>()},
            events),
        .events = events,
        .default_recordings_dir = *data_dir / "Recordings",
        .current_call = {},
        .bridge = pellix_macos_bridge::ffi::BridgeApi::linked(),
        .windows = std::make_shared<NoWindows>(),
    };

    begin_recording(app, options.request);
    if (auto failure = outcome_of(receiver).failure)
        return fail(*failure);
    Outcome outcome;
    if (run_schedule(app, receiver, outcome, options)) {
        finish_recording(app);
        outcome = outcome_of(receiver);
    } else {
        // Nothing left to stop; a save that went through is still reported, with the failure.
        take_remaining(receiver, outcome);
    }
    if (outcome.saved) {
        auto row = library->get(*outcome.saved);
        if (!row)
            return fail(row.error().display());
        std::ifstream manifest(row->bundle_path.to_path() / "project.json", std::ios::binary);
        std::cout << row->bundle_path.text() << "\n"
                  << std::string(std::istreambuf_iterator<char>(manifest), {}) << "\n";
    }
    if (outcome.failure)
        return fail(*outcome.failure);
    return outcome.saved ? 0 : fail("the recording was not saved");
}

} // namespace

int main(int argc, char** argv)
{
    std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() < 2 || std::string_view(arguments[1]) != "record")
        return fail_usage("expected the command record");
    auto parsed = pellix_record::parse_record_options(arguments.subspan(2));
    if (const auto* problem = std::get_if<std::string>(&parsed))
        return fail_usage(*problem);
    return record(std::get<RecordOptions>(std::move(parsed)));
}
