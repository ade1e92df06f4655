// The module's header first: the export service's namespace shares the name of its exporter.
#include "pellix_macos_bridge/module_header.hpp"

#include "recording_command.hpp"

#include <csignal>
#include <atomic>
#include <charconv>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "pellix_core/config.hpp"
#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/events/event_bus.hpp"
#include "pellix_export/service/export_service.hpp"
#include "pellix_macos_bridge/ffi.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/paths/folders.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_storage/settings/settings_store.hpp"

namespace pellix_export_tool {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::exporting::ExportFormat;
using pellix_core::domain::exporting::ExportQuality;
using pellix_core::domain::exporting::ExportResolution;
using pellix_core::domain::exporting::ExportSettings;
using pellix_core::domain::recording::RecordingId;
namespace app_event = pellix_core::events::app_event;

// Set by the signal handler and polled by the event loop in export_recording, which does the
// actual cancelling.
std::atomic<bool> interrupted{false};

// Does nothing but store the flag, because very little may be done inside a signal handler;
// calling the service from here could deadlock.
extern "C" void on_export_interrupt(int)
{
    interrupted.store(true);
}

struct RecordingOptions {
    std::filesystem::path data_dir;
    RecordingId id;
    ExportSettings settings;
};

// Looks a command-line word up in one of the tables below. An unknown word gives an empty
// optional, which parse turns into a "bad value" message.
template <class Value>
std::optional<Value> named(const std::map<std::string, Value>& names, const std::string& name)
{
    const auto found = names.find(name);
    return found == names.end() ? std::nullopt : std::optional<Value>(found->second);
}

// The keys of these three tables are the words a user types. The usage text in the command table
// repeats them, so the two have to change together.
const std::map<std::string, ExportFormat> formats = {
    {"mp4", ExportFormat::Mp4}, {"mov", ExportFormat::Mov}, {"gif", ExportFormat::Gif}};
const std::map<std::string, ExportResolution> resolutions = {{"720", ExportResolution::P720},
    {"1080", ExportResolution::P1080}, {"1440", ExportResolution::P1440}, {"2160", ExportResolution::P2160},
    {"source", ExportResolution::Source}};
const std::map<std::string, ExportQuality> qualities = {
    {"standard", ExportQuality::Standard}, {"high", ExportQuality::High}, {"max", ExportQuality::Max}};

// Accepts digits only, up to the end of the text. "30fps" leaves characters over, "-5" has no
// unsigned reading, 4294967296 is out of range and an empty text has no digits; each gives an
// empty optional.
std::optional<std::uint32_t> whole_number(const std::string& text)
{
    std::uint32_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The command line read into its options; the problem's text otherwise.
std::expected<RecordingOptions, std::string> parse(std::span<const std::string> arguments)
{
    RecordingOptions options;
    // Defaults for a command line that leaves these options out. Format, resolution and quality
    // keep what ExportSettings starts with.
    options.settings.fps = 30;
    options.settings.caption_files = false;
    std::optional<std::string> data_dir;
    std::optional<std::string> id;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool takes_value = argument == "--into" || argument == "--format" || argument == "--resolution"
            || argument == "--fps" || argument == "--quality" || argument == "--burn-in";
        if (takes_value && index + 1 == arguments.size())
            return std::unexpected(argument + " needs a value");
        // argument is a reference to the option's own element, so it still names the option after
        // the index has moved on to the value.
        const std::string value = takes_value ? arguments[++index] : std::string();
        // Has three states: empty when the option has nothing to check, true for a recognised
        // value and false for a bad one, which is reported once after the chain.
        std::optional<bool> known;
        if (argument == "--into") {
            data_dir = value;
        } else if (argument == "--format") {
            known = static_cast<bool>(named(formats, value));
            // The fallback never reaches an export: when the lookup fails, known is false and
            // parse returns below. The same holds for the other value_or calls.
            options.settings.format = named(formats, value).value_or(ExportFormat::Mp4);
        } else if (argument == "--resolution") {
            known = static_cast<bool>(named(resolutions, value));
            options.settings.resolution = named(resolutions, value).value_or(ExportResolution::P1080);
        } else if (argument == "--quality") {
            known = static_cast<bool>(named(qualities, value));
            options.settings.quality = named(qualities, value).value_or(ExportQuality::High);
        } else if (argument == "--fps") {
            known = static_cast<bool>(whole_number(value));
            options.settings.fps = whole_number(value).value_or(0);
        } else if (argument == "--burn-in") {
            options.settings.burn_in_captions = value;
        } else if (argument == "--caption-files") {
            options.settings.caption_files = true;
        } else if (argument.starts_with("--") || id) {
            // Catches unknown options and a second recording id alike; without the first test a
            // mistyped option would be taken for the id.
            return std::unexpected("unexpected " + argument);
        } else {
            id = argument;
        }
        if (known && !*known)
            return std::unexpected("bad value for " + argument + ": " + value);
    }
    if (!data_dir)
        return std::unexpected("recording needs --into <data folder>");
    if (!id)
        return std::unexpected("recording needs a recording id");
    auto parsed = RecordingId::parse(*id);
    if (!parsed)
        return std::unexpected("bad recording id " + *id);
    options.data_dir = *data_dir;
    options.id = *parsed;
    return options;
}

// The error whose display is `text`, an event's message, so it is printed once as it was.
CoreError displayed_as(const std::string& text)
{
    // Tries each kind of error in turn, using the display of an empty message as that kind's
    // prefix. If a kind showed its errors as "kind: ", the text "kind: full" would be rebuilt from
    // "full", and displaying it again would not repeat the prefix.
    for (CoreError (*make)(std::string) : {&CoreError::platform, &CoreError::not_found, &CoreError::invalid_input,
             &CoreError::storage, &CoreError::permission_denied}) {
        const std::string prefix = make(std::string()).display();
        if (text.starts_with(prefix))
            return make(text.substr(prefix.size()));
    }
    // No prefix matched, so the whole text is kept as the message.
    return CoreError::platform(text);
}

// Sets up the library, settings, renderer and export service, requests the export, then follows it
// through events until one reports the end. Returns the path of the written file, or the error of
// the first step that failed.
Result<std::string> export_recording(const RecordingOptions& options)
{
    auto library = std::make_shared<pellix_storage::library::Library>(
        PELLIX_TRY(pellix_storage::library::Library::open(options.data_dir)));
    const auto store = pellix_storage::settings::SettingsStore::load(options.data_dir);
    const pellix_core::config::AppSettings settings = store.get();
    const std::filesystem::path default_dir = PELLIX_TRY(pellix_storage::paths::default_recordings_dir());
    const std::filesystem::path exports = pellix_storage::project::string_or(default_dir, settings.recordings_dir) / "Exports";

    const auto api = pellix_macos_bridge::ffi::BridgeApi::linked();
    auto renderer = pellix_render::service::RenderService::create(library, api);
    const auto events = pellix_core::events::EventSender::create();
    // Subscribed before the service starts, so that no event it sends can come ahead of the
    // subscription.
    auto receiver = events.subscribe();
    const auto service = PELLIX_TRY(pellix_export::service::ExportService::start(library, renderer, events, api, exports));

    // From here on Ctrl+C no longer ends the process but asks for a cancel, which gives the
    // service the chance to finish in order.
    struct sigaction action {};
    action.sa_handler = &on_export_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    // A success here only means that the request was accepted; the outcome arrives later as an
    // event.
    PELLIX_TRY(service.export_recording({exports, options.settings,
        pellix_core::domain::editor::ProjectDefaults::from_settings(settings), options.id}));
    // The interrupt flag stays set, so this second flag keeps cancel from being called again on
    // each pass.
    bool cancelled = false;
    // Left only through a finished or a failed event. Cancelling does not leave the loop either:
    // it goes on waiting for the event that closes the export.
    for (;;) {
        if (interrupted.load() && !cancelled) {
            service.cancel();
            cancelled = true;
        }
        // The time limit matters for Ctrl+C: with no events arriving, the flag is still looked at
        // about ten times a second.
        auto received = receiver.receive_for(std::chrono::milliseconds(100));
        const auto* event = std::get_if<pellix_core::events::AppEvent>(&received);
        if (event == nullptr)
            continue;
        // Printed before the event is examined, so the closing event gets its line as well. endl
        // flushes, which lets a program reading through a pipe see each line at once.
        std::cout << event->serialize().value_or("{}") << std::endl;
        if (const auto* finished = std::get_if<app_event::ExportFinished>(event))
            return finished->path;
        if (const auto* failed = std::get_if<app_event::ExportFailed>(event))
            return std::unexpected(displayed_as(failed->message));
    }
}

} // namespace

// Parse problems are returned as text and export problems as a CoreError, the same split as in the
// other commands.
CommandOutcome run_recording(std::span<const std::string> arguments)
{
    const auto options = parse(arguments);
    if (!options)
        return std::unexpected(options.error());
    return export_recording(*options);
}

} // namespace pellix_export_tool
