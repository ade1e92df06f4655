/*
 * Compile-time texts that commands.hpp passes as template arguments to its Command declarations; a
 * command without a text here names no_docs instead. Nothing runs and no state is kept. The text
 * becomes part of the command's type, and command_node later writes a description's docs into the
 * JSON document as they stand, so line breaks and leading blanks have to be right here.
 */
#pragma once

// The documentation texts of the commands, as the bindings show them: each line keeps its
// leading blank. Texts naming things only macOS has say what the Linux desktop has instead.

#include "commands/registry/command_declaration.hpp"

namespace pellix_desktop_lib::commands::registry::docs {

// These four words are the pages feedback_url accepts, matched exactly; a page added there has to
// be named here too.
inline constexpr Literal open_website{
    " Opens a page of the website: the feedback form as `feedback`, `feature`, `bug` or `review`."};
inline constexpr Literal open_recordings_folder{
    " Creates the recordings folder if needed and reveals it in the file manager."};
// The path is fixed text, while the handler asks shell::log_folder(), so moving the folder means
// changing this by hand.
inline constexpr Literal open_logs_folder{
    " Opens `~/.local/state/Pellix` (crash details and warnings) in the file manager."};
// Adjacent literals join into one text. The second starts with its own blank because it begins a
// new documentation line after the newline.
inline constexpr Literal open_recording{" Opens the recording in the default video player, which plays the\n"
                                        " screen, system-audio and mic tracks together."};
inline constexpr Literal delete_recording{
    " Moves the bundle to the Trash (recoverable) and drops it from the library."};
// Cancelling is a success with an absent value, not a failure: the answer is Fallible over an
// optional RecordingMeta.
inline constexpr Literal import_video{" Imports a video file as a recording. With no path, asks for one.\n"
                                      " Returns the new recording, or nothing if the user cancelled."};
inline constexpr Literal list_wallpapers{" The wallpapers installed on this computer, with small thumbnails."};
inline constexpr Literal prepare_background{
    " Prepares a picture for use as a background and returns its path. With no\n"
    " source, asks for one; `None` means the user cancelled."};
inline constexpr Literal list_capture_targets{" Displays, windows and audio apps available to record."};
inline constexpr Literal take_recovered_recordings{
    " Titles of recordings recovered after a crash, once (then cleared)."};
inline constexpr Literal resize_window{" Resizes the window about to be recorded to an exact size in points."};
inline constexpr Literal toggle_speaker_notes{
    " Opens or closes the speaker notes window; returns whether it's open."};
// `source` is declared as optional text, so its type does not limit it to these four words; only
// this text names them.
inline constexpr Literal open_capture_bar{" Opens the capture bar (hiding the main window); `source` preselects\n"
                                          " \"display\", \"window\", \"area\" or \"device\"."};
inline constexpr Literal close_capture_bar{" Closes the capture bar and brings the app back."};
inline constexpr Literal active_calls{" Calls in progress right now, for the \"record this call\" banner."};
inline constexpr Literal transcribe_recording{
    " Queues transcription in the configured language (plus translations)."};
inline constexpr Literal reveal_captions{" Reveals the SRT/VTT files in the file manager."};
// The declaration's Runs::Async has to stay in step with this promise.
inline constexpr Literal load_editor{" Reads the media file's tracks, so it runs off the main thread."};
inline constexpr Literal preview_plan{" Motion samples for the preview; simulated over the whole recording, so\n"
                                      " it runs off the main thread."};
inline constexpr Literal speed_up_typing{" The timeline with stretches of typing sped up to `speed`."};
// The text uses the declared name; the page sends the key in lower camel case, `minMs`.
inline constexpr Literal remove_silences{" The timeline without silences of at least `min_ms`. Measures the mic the\n"
                                         " first time, so it runs off the main thread."};
inline constexpr Literal choose_music{" Asks for a music file and copies it into the recording's bundle, so the\n"
                                      " project keeps working if the original moves. `None` when cancelled."};
// Each span is a pair of unsigned 32-bit numbers: [1200, 3400] means 2200 ms of speech.
inline constexpr Literal speech_spans{
    " When the microphone has speech, as source `[start, end]` ms (for ducking music in the preview)."};
inline constexpr Literal cursor_sprites{
    " The real cursor images of the desktop's cursor theme for drawing the recorded cursor."};
// Success carries no value, so the answer itself does not name the video made.
inline constexpr Literal prepare_camera_cutout{
    " Makes the background-removed camera video for a recording (once; it takes\n"
    " about as long as the recording). Progress arrives as `cameraCutoutProgress`."};
inline constexpr Literal export_recording{" Queues an export into the Exports folder and remembers the options."};
inline constexpr Literal copy_export{
    " Copies the exported file so it can be pasted into Slack, an email or the file manager."};
inline constexpr Literal check_for_updates{" Checks now; installs right away when automatic updates are on."};

} // namespace pellix_desktop_lib::commands::registry::docs
