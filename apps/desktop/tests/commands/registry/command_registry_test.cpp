/*
 * Pins the whole command list that the registry produces against a table written by hand. Each
 * description is turned into short texts for its way of running, its arguments and its answer, and
 * these are compared with the row at the same position, so order counts as much as content.
 * Further tests check that describing the commands again changes nothing, that a repeated name is
 * refused with an error, and that two separate ways of describing a declaration agree. A change to
 * a command's declaration that shows in these texts needs the same change in its row.
 */
#include <gtest/gtest.h>

#include <regex>

#include "commands/registry/command_bindings.hpp"

namespace pellix_desktop_lib::commands::registry {
namespace {

using pellix_core::describe::DataType;
using pellix_core::describe::TypeCollection;

// A type's full name without module paths: "Result<(), CommandError>", "Vec<RecordingMeta>?".
std::string short_text(const DataType& type)
{
    // Matches one lowercase path segment with its "::", so a path of several segments goes in
    // several matches. A segment containing a digit or a capital would not be removed whole. It is
    // static so that the pattern is compiled once, not for each type.
    static const std::regex module_path("[a-z_]+::");
    // For example "std::result::Result<(), pellix_desktop_lib::error::CommandError>" loses two
    // segments before Result and two before CommandError, which leaves "Result<(), CommandError>".
    // Two types of the same name in different modules look alike after this; the full paths are
    // checked in the results test.
    return std::regex_replace(pellix_core::describe::type_text(type), module_path, "");
}

// Joins the arguments in declared order as "key: type", with "; " between them, for example "id:
// RecordingId; title: string". A command without arguments gives an empty text. In "path?:
// string?" the first question mark comes from the argument's optional flag and the second from the
// type's own text, so the two are checked independently.
std::string arguments_text(const CommandDescription& command)
{
    std::string text;
    // The separator depends on whether anything has been written yet, so the first argument gets
    // none.
    for (const ArgumentDescription& argument : command.arguments)
        text += (text.empty() ? "" : "; ") + argument.key + (argument.optional ? "?: " : ": ") + short_text(argument.type);
    return text;
}

// The answer as "value T", "nothing" or "result T" (T of Result<T, CommandError>).
std::string answer_text(const CommandDescription& command)
{
    switch (command.answer) {
    case AnswerKind::Nothing:
        // A command that answers nothing must not carry a result. If one does, this text matches
        // no row and the comparison fails with a readable reason.
        return command.result ? "nothing with a result?" : "nothing";
    case AnswerKind::Value:
        return "value " + short_text(*command.result);
    // Cuts the success type out of the result's text. "Result<Vec<RecordingMeta>, CommandError>"
    // has 40 characters; taking off the 7 of the prefix and the 15 of the suffix leaves the 18 of
    // "Vec<RecordingMeta>". Matching the suffix at the end of the text, not at the first comma,
    // keeps success types that contain commas whole, such as "Vec<(u32, u32)>".
    case AnswerKind::Fallible: {
        const std::string result = short_text(*command.result);
        const std::string prefix = "Result<", suffix = ", CommandError>";
        // Both ends are checked before the cut. They can't overlap, because the prefix has no
        // comma and the suffix starts with one, so the length below can't wrap under zero.
        if (!result.starts_with(prefix) || !result.ends_with(suffix))
            return "not a Result: " + result;
        return "result " + result.substr(prefix.size(), result.size() - prefix.size() - suffix.size());
    }
    }
    // Reached just for a value outside the enum; the empty text equals no row's answer.
    return {};
}

// One expected command, held as plain texts so that a mismatch prints in a form that can be
// compared with the table by eye. Rows are matched by position, so a new command's row goes at the
// same place as in the command list.
struct Row {
    const char* name;
    // The text of runs_name: "inline", "sync", "async" or "async (router)" in the rows below.
    const char* runs;
    // The form built by arguments_text. Keys are spelled as the caller sends them, such as
    // "windowId" or "minMs", even where the docs say `min_ms`. A list argument reads
    // "[ClipSegment]" while a list answer reads "Vec<ClipSegment>", and the two spellings are not
    // interchangeable here.
    const char* arguments;
    // The form built by answer_text. "nothing" and "result ()" are different answers: the second
    // can still fail.
    const char* answer;
    // Compared character by character, so the leading space and the "\n" between lines are part of
    // the expected text. Empty means the command has no docs.
    const char* docs;
};

// clang-format off
const Row rows[] = {
    {"app_info", "inline", "", "value AppInfo", ""},
    {"open_website", "inline", "page: string", "result ()",
        " Opens a page of the website: the feedback form as `feedback`, `feature`, `bug` or `review`."},
    // Reworded: "in Finder".
    {"open_recordings_folder", "inline", "", "result ()",
        " Creates the recordings folder if needed and reveals it in the file manager."},
    // Reworded: the macOS log folder and Finder.
    {"open_logs_folder", "sync", "", "result ()",
        " Opens `~/.local/state/Pellix` (crash details and warnings) in the file manager."},
    {"list_permissions", "sync", "", "value Vec<PermissionStatus>", ""},
    {"request_permission", "inline", "kind: PermissionKind", "result PermissionState", ""},
    {"open_permission_settings", "inline", "kind: PermissionKind", "value bool", ""},
    {"get_settings", "sync", "", "value AppSettings", ""},
    {"update_settings", "sync", "settings: AppSettings", "result AppSettings", ""},
    {"list_recordings", "sync", "", "result Vec<RecordingMeta>", ""},
    {"rename_recording", "sync", "id: RecordingId; title: string", "result ()", ""},
    // Reworded: "(QuickTime)".
    {"open_recording", "sync", "id: RecordingId", "result ()",
        " Opens the recording in the default video player, which plays the\n screen, system-audio and mic tracks together."},
    {"reveal_recording", "sync", "id: RecordingId", "result ()", ""},
    {"delete_recording", "sync", "id: RecordingId", "result ()",
        " Moves the bundle to the Trash (recoverable) and drops it from the library."},
    {"import_video", "async", "path?: string?", "result RecordingMeta?",
        " Imports a video file as a recording. With no path, asks for one.\n Returns the new recording, or nothing if the user cancelled."},
    // Reworded: "this Mac".
    {"list_wallpapers", "async", "", "result Vec<Wallpaper>",
        " The wallpapers installed on this computer, with small thumbnails."},
    {"prepare_background", "async", "source?: string?", "result string?",
        " Prepares a picture for use as a background and returns its path. With no\n source, asks for one; `None` means the user cancelled."},
    {"list_capture_targets", "async (router)", "", "result CaptureTargets",
        " Displays, windows and audio apps available to record."},
    {"start_recording", "sync", "request: RecordingRequest", "result ()", ""},
    {"confirm_countdown", "inline", "", "nothing", ""},
    {"cancel_countdown", "sync", "", "nothing", ""},
    {"pause_recording", "sync", "", "result RecorderStatus", ""},
    {"resume_recording", "sync", "", "result RecorderStatus", ""},
    {"stop_recording", "sync", "", "nothing", ""},
    {"recorder_status", "sync", "", "value RecorderStatus", ""},
    {"take_recovered_recordings", "inline", "", "value Vec<string>",
        " Titles of recordings recovered after a crash, once (then cleared)."},
    {"resize_window", "async (router)", "windowId: u32; width: f64; height: f64", "result ()",
        " Resizes the window about to be recorded to an exact size in points."},
    {"toggle_speaker_notes", "sync", "", "result bool",
        " Opens or closes the speaker notes window; returns whether it's open."},
    {"open_area_picker", "sync", "display: DisplayInfo", "result ()", ""},
    {"open_capture_bar", "sync", "source?: string?", "result ()",
        " Opens the capture bar (hiding the main window); `source` preselects\n \"display\", \"window\", \"area\" or \"device\"."},
    {"close_capture_bar", "sync", "", "nothing", " Closes the capture bar and brings the app back."},
    {"submit_area_selection", "inline", "selection: AreaSelected", "result ()", ""},
    {"cancel_area_selection", "sync", "", "nothing", ""},
    {"record_call", "async (router)", "bundleId: string; mode: CallRecordingMode", "result ()", ""},
    {"dismiss_call_prompt", "inline", "", "nothing", ""},
    {"active_calls", "sync", "", "value Vec<ActiveCall>",
        " Calls in progress right now, for the \"record this call\" banner."},
    {"get_recording", "sync", "id: RecordingId", "result RecordingMeta", ""},
    {"search_recordings", "sync", "query: string", "result Vec<SearchHit>", ""},
    {"transcribe_recording", "sync", "id: RecordingId", "result ()",
        " Queues transcription in the configured language (plus translations)."},
    {"translate_recording", "sync", "id: RecordingId; language: string", "result ()", ""},
    {"is_transcribing", "sync", "id: RecordingId", "value bool", ""},
    {"get_transcript", "sync", "id: RecordingId", "result Transcript?", ""},
    {"caption_languages", "sync", "id: RecordingId", "result Vec<string>", ""},
    {"get_captions", "sync", "id: RecordingId; language: string", "result CaptionTrack", ""},
    // Reworded: "in Finder".
    {"reveal_captions", "sync", "id: RecordingId", "result ()", " Reveals the SRT/VTT files in the file manager."},
    {"speech_languages", "async", "", "result SpeechLanguages", ""},
    {"translation_languages", "async", "", "result Vec<string>", ""},
    {"load_editor", "async", "id: RecordingId", "result EditorState",
        " Reads the media file's tracks, so it runs off the main thread."},
    {"save_editor", "sync", "id: RecordingId; project: EditorProject", "result EditorProject", ""},
    {"preview_plan", "async", "id: RecordingId; project: EditorProject", "result PreviewPlan",
        " Motion samples for the preview; simulated over the whole recording, so\n it runs off the main thread."},
    {"auto_zoom_regions", "sync", "id: RecordingId; scale: f64", "result Vec<ZoomRegion>", ""},
    {"speed_up_typing", "sync", "id: RecordingId; segments: [ClipSegment]; speed: f64", "result Vec<ClipSegment>",
        " The timeline with stretches of typing sped up to `speed`."},
    {"remove_silences", "async", "id: RecordingId; segments: [ClipSegment]; minMs: u32", "result Vec<ClipSegment>",
        " The timeline without silences of at least `min_ms`. Measures the mic the\n first time, so it runs off the main thread."},
    {"choose_music", "async", "id: RecordingId", "result Music?",
        " Asks for a music file and copies it into the recording's bundle, so the\n project keeps working if the original moves. `None` when cancelled."},
    {"speech_spans", "async", "id: RecordingId", "result Vec<(u32, u32)>",
        " When the microphone has speech, as source `[start, end]` ms (for ducking music in the preview)."},
    // Reworded: "macOS cursor images".
    {"cursor_sprites", "async", "", "result Vec<CursorSprite>",
        " The real cursor images of the desktop's cursor theme for drawing the recorded cursor."},
    {"prepare_camera_cutout", "async", "id: RecordingId", "result ()",
        " Makes the background-removed camera video for a recording (once; it takes\n about as long as the recording). Progress arrives as `cameraCutoutProgress`."},
    {"export_recording", "sync", "id: RecordingId; settings: ExportSettings", "result ()",
        " Queues an export into the Exports folder and remembers the options."},
    {"cancel_export", "sync", "", "nothing", ""},
    {"exporting_recording", "sync", "", "value RecordingId?", ""},
    {"reveal_export", "sync", "path: string", "result ()", ""},
    {"open_export", "sync", "path: string", "result ()", ""},
    // Reworded: "Mail or Finder".
    {"copy_export", "sync", "path: string", "result ()",
        " Copies the exported file so it can be pasted into Slack, an email or the file manager."},
    {"update_status", "sync", "", "value UpdateStatus", ""},
    {"check_for_updates", "async", "install: bool", "value UpdateStatus",
        " Checks now; installs right away when automatic updates are on."},
    {"install_update", "async", "", "value UpdateStatus", ""},
    {"restart_to_update", "sync", "", "result ()", ""},
};
// clang-format on

TEST(CommandRegistry, ListsEveryCommandInOrderWithItsArgumentsAnswerAndDocs)
{
    TypeCollection types;
    auto commands = command_bindings(types);
    ASSERT_TRUE(commands) << commands.error().message();
    // Has to stop the test on a mismatch, because the loop below indexes the commands by the
    // table's size.
    ASSERT_EQ(commands->size(), std::size(rows));
    // Fixes both ends of the list by name, apart from the table, so a row and a command moved
    // together at either end are still noticed.
    EXPECT_EQ(commands->front().name, "app_info");
    EXPECT_EQ(commands->back().name, "restart_to_update");
    for (std::size_t at = 0; at < std::size(rows); ++at) {
        const Row& row = rows[at];
        const CommandDescription& command = (*commands)[at];
        // Adds the command's name to a failure message, which would otherwise show just the two
        // differing texts.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(command.name, row.name);
        EXPECT_EQ(runs_name(command.runs), row.runs);
        EXPECT_EQ(arguments_text(command), row.arguments);
        EXPECT_EQ(answer_text(command), row.answer);
        EXPECT_EQ(command.docs, row.docs);
    }
}

TEST(CommandRegistry, EveryCallGivesTheSameListAndAddsNoType)
{
    TypeCollection types;
    auto first = command_bindings(types);
    ASSERT_TRUE(first);
    // Taken after the first call and before the second, with the same collection passed to both.
    // Types already registered must be found again instead of being added a second time, so the
    // size has to stay the same.
    const std::size_t registered = types.size();
    auto second = command_bindings(types);
    ASSERT_TRUE(second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(types.size(), registered);
}

TEST(CommandRegistry, ANameListedTwiceStopsStartUp)
{
    TypeCollection types;
    // The repeated declaration has another command between its two places, so a check that
    // compares just neighbours would not pass.
    auto commands = command_bindings_of(
        CommandList<cmd::app_info, cmd::rename_recording, cmd::get_settings, cmd::rename_recording>{}, types);
    ASSERT_FALSE(commands);
    EXPECT_EQ(commands.error().message(),
        "Command 'rename_recording' is registered multiple times. Remove the duplicate registration.");

    // Two declarations of one name are as much a duplicate as one declaration listed twice.
    using again = Command<"app_info", Runs::Sync, Nothing, no_docs>;
    // This declaration runs as sync and answers nothing, while the listed app_info is inline and
    // answers a value. They share the name alone, and that is enough for the error.
    EXPECT_EQ(command_bindings_of(CommandList<cmd::app_info, again>{}, types).error().message(),
        "Command 'app_info' is registered multiple times. Remove the duplicate registration.");
}

// The shared builders describe exactly what the declarations say.
template <class... Commands>
void expect_builders_agree(CommandList<Commands...>)
{
    (
        [] {
            // Each command gets its own lambda, called at once by the fold over the comma
            // operator. The trace ends with the lambda, so a failure names one command and not
            // those before it.
            SCOPED_TRACE(Commands::name);
            // Two fresh collections per command keep the sides apart. With a shared one, a type
            // registered by the first description would hide that the second had failed to
            // register it.
            TypeCollection built_types, declared_types;
            // The descriptions are compared whole, but for the collections just the number of
            // entries is compared.
            EXPECT_EQ(describe_command<Commands>(built_types), describe_declared<Commands>(declared_types));
            EXPECT_EQ(built_types.size(), declared_types.size());
        }(),
        ...);
}

TEST(CommandRegistry, SharedBuildersAgreeWithTheDeclarations)
{
    // The list object carries no data that is read here; it is passed so that the compiler can
    // deduce the commands from its type.
    expect_builders_agree(cmd::AllCommands{});
}

} // namespace
} // namespace pellix_desktop_lib::commands::registry
