#ifndef PELLIX_BRIDGE_H
#define PELLIX_BRIDGE_H

/*
 * The C interface of the native media module. Plain C11, usable from any language with a C FFI.
 *
 * Ownership, for every function below: text arguments are borrowed for the length of the call
 * and the module copies what it keeps; a returned char * is allocated by the module and belongs
 * to the caller from the moment the call returns, who releases it exactly once, only with
 * pellix_string_free (never with free()).
 *
 * Threads: every function may be called from any thread and blocks it until it returns.
 * No C++ exception ever leaves a function of this interface.
 */

#if defined(PELLIX_BRIDGE_BUILDING)
#define PELLIX_BRIDGE_EXPORT __attribute__((visibility("default")))
#else
#define PELLIX_BRIDGE_EXPORT
#endif

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Samples handed to capture callbacks ----------------------------------------------------
 * A sample is owned by the module and valid only during the callback that receives it; a receiver
 * that keeps anything copies it. */

/* A media time as a rational number of seconds, value / timescale. A time without bit 0 of flags
 * set, or with a timescale of 0, is not a time. */
typedef struct pellix_time {
    int64_t value;
    int32_t timescale;
    uint32_t flags;
} pellix_time;

enum { PELLIX_TIME_VALID = 1u };

enum { PELLIX_MEDIA_VIDEO = 0, PELLIX_MEDIA_AUDIO = 1 };

/* Video pixel layouts: NV12 (a Y plane, then interleaved U,V at half size), BGRA (one plane of
 * B,G,R,A bytes), YUV420P (Y, U and V planes, U and V at half size). */
enum { PELLIX_PIX_NV12 = 0, PELLIX_PIX_BGRA = 1, PELLIX_PIX_YUV420P = 2 };

/* Interleaved audio sample formats. */
enum { PELLIX_SAMPLE_F32 = 0, PELLIX_SAMPLE_S16 = 1 };

typedef struct pellix_sample {
    uint32_t struct_size; /* sizeof(pellix_sample) of the producer, so the struct can grow */
    uint8_t valid;        /* a receiver ignores a sample that is not valid or not ready */
    uint8_t data_ready;
    int32_t media_type; /* PELLIX_MEDIA_* */
    pellix_time pts;    /* presentation time on the host clock (CLOCK_MONOTONIC) */
    pellix_time dts;
    pellix_time duration;
    /* video */
    int32_t width;
    int32_t height;
    int32_t pixel_format; /* PELLIX_PIX_* */
    const uint8_t *planes[3];
    int32_t strides[3];
    /* audio */
    int32_t sample_rate;
    int32_t channels;
    int32_t sample_format; /* PELLIX_SAMPLE_* */
    int32_t frame_count;   /* frames, one value per channel each */
    const uint8_t *audio_data;
} pellix_sample;

/* ---- Callbacks --------------------------------------------------------------------------------
 * The last argument of each is the context pointer given next to it, passed back unchanged. */

/* kind: 0 video frames, 1 the device's own audio, 2 microphone audio; sample: a pellix_sample. */
typedef void (*pellix_sample_fn)(int32_t kind, const void *sample, void *context);
/* text: NUL-terminated UTF-8 naming a pressed shortcut, valid only during the call. */
typedef void (*pellix_key_fn)(const char *text, void *context);
/* fraction: the share of the work done, 0 to 1. */
typedef void (*pellix_progress_fn)(double fraction, void *context);
/* As pellix_progress_fn; answering false cancels the work. */
typedef bool (*pellix_export_progress_fn)(double fraction, void *context);

/* Releases, exactly once, a text that a function of this interface returned to the caller; NULL is
 * allowed and does nothing. */
PELLIX_BRIDGE_EXPORT void pellix_string_free(char *text);

/* The module's version as plain text (not JSON), "PellixBridge 0.1.0 on Linux " followed by the
 * system's name; the caller owns it and frees it with pellix_string_free; NULL when out of memory. */
PELLIX_BRIDGE_EXPORT char *pellix_bridge_version(void);

/* ---- Cameras and devices -------------------------------------------------------------------
 * Ids are the ones pellix_capture_devices lists; an id is only ever looked up among them, never
 * opened as a path or URL. With PELLIX_TEST_DEVICES=1 the lists also hold the synthetic camera
 * "pellix-test-camera" and device "pellix-test-device". */

/* {"cameras":[{"id","name"}],"devices":[{"id","name"}]}, listed afresh; "devices" (cable-connected
 * phone and tablet screens) holds only the synthetic device on Linux; the caller frees it with
 * pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_capture_devices(void);

/* {"width","height"} of the device's current video format in pixels, {"error":"device not found"},
 * or the camera-access error for a camera this user may not open; device_id is borrowed for the
 * call; the caller frees the reply with pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_device_dimensions(const char *device_id);

/* Starts capturing: request_json {"deviceId":text,"deviceAudio":bool,"microphone":bool} is borrowed
 * for the call; the reply {"handle":n} (1, 2, 3, ... never reused) or {"error":text} is the caller's,
 * freed with pellix_string_free. callback (never NULL) then runs on the capture's own threads, one
 * sample at a time, with kind 0 video (NV12), 1 the device's audio, 2 the microphone, the sample (a
 * pellix_sample valid only during the call) and context, until pellix_capture_stop returns or the
 * device goes away. */
PELLIX_BRIDGE_EXPORT char *pellix_capture_start(const char *request_json, pellix_sample_fn callback, void *context);

/* Stops the capture and returns once no callback of it runs any more, so context may be freed
 * then; an unknown or stopped handle is ignored. Called from inside that capture's own callback it
 * cannot wait: it only ends delivery after that callback and leaves a warning in the log. */
PELLIX_BRIDGE_EXPORT void pellix_capture_stop(intptr_t handle);

/* ---- Privacy permissions ------------------------------------------------------------------
 * name: one of "screenRecording", "microphone", "camera", "accessibility", "inputMonitoring",
 * "speechRecognition", "audioCapture", compared exactly (case included) after invalid UTF-8 is
 * repaired; NULL is an unknown name.
 * Codes: 0 granted, 1 denied, 2 not determined, 3 restricted, -1 unknown name (-2 and -3, a request
 * the system would refuse to show or credit to another application, never occur on Linux). On
 * Linux a permission is the facility itself: granted when it can be used now (an X display outside
 * a Wayland session, the audio server with a default source, a camera node we may open, XInput 2,
 * the speech model), 2 otherwise; 1 only where the system refuses us (the audio server, camera
 * nodes); "audioCapture" is always 2. Nothing prompts the user or waits for a decision; the
 * microphone's answer waits at most about two seconds for the audio server. */

PELLIX_BRIDGE_EXPORT int32_t pellix_permission_status(const char *name);

/* The state right after asking for the permission, in the codes above; on Linux nothing is asked,
 * so it is the status. */
PELLIX_BRIDGE_EXPORT int32_t pellix_permission_request(const char *name);

/* Whether the system settings for the permission were opened: false for an unknown name, and
 * always false on Linux, which has no privacy settings to open. */
PELLIX_BRIDGE_EXPORT bool pellix_open_privacy_settings(const char *name);

/* ---- Windows of other applications --------------------------------------------------------- */

/* Gives the window with this id (an X window id, as the capture targets list it) the size
 * width x height points (pixels on X11), rounded to whole pixels, without moving it; waits up to
 * about half a second for the window to take it. Codes: 0 the window accepted the size (a window
 * of fixed size may accept and keep its own), 1 the process may not resize other applications'
 * windows (no X display; checked before the id), 2 no such window of another application (none
 * with this id, no owner pid, one of this process, or closed meanwhile), 3 the size was refused or
 * is not a usable size (not finite, below 1 or above 32767 after rounding). */
PELLIX_BRIDGE_EXPORT int32_t pellix_resize_window(uint32_t window_id, double width, double height);

/* ---- Key monitor ---------------------------------------------------------------------------
 * One monitor per process reports every key press of every keyboard: a shortcut as its symbols
 * (for example "⇧⌘S", Super standing for ⌘), any other press as an empty text, a held key once. */

/* Stops any running monitor, then starts one that calls callback with context on a thread of its
 * own, from any key press after this returns; true once it listens, false (and no monitor) when
 * the display, XInput 2.2, XKB or the callback is missing. context must stay valid until
 * pellix_keys_stop has returned. */
PELLIX_BRIDGE_EXPORT bool pellix_keys_start(pellix_key_fn callback, void *context);

/* Stops the running monitor, if any; called from outside the callback it returns only after the
 * monitor thread has ended, so no callback runs any more; called from inside it, no further
 * callback comes after the current one returns. */
PELLIX_BRIDGE_EXPORT void pellix_keys_stop(void);

/* ---- Pointer images ------------------------------------------------------------------------
 * The nine pointer shapes, in this order, by index: arrow, ibeam, pointer, openHand, closedHand,
 * resizeLeftRight, resizeUpDown, crosshair, notAllowed. */

/* {"sprites":[{"kind","png","hotX","hotY","width","height"}...]} in the order above: png is the
 * Base64 PNG of the cursor theme's image drawn at four times width x height points (hot spot in
 * points from the top-left), built-in images when no theme has it; the caller owns the reply and
 * frees it with pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_cursor_sprites(void);

/* The index of the pointer shape the display shows now (by its cursor name, else by its size and
 * hot spot), or -1 when it is none of the nine or there is no display; cheap enough to call ten
 * times a second. */
PELLIX_BRIDGE_EXPORT int32_t pellix_cursor_kind(void);

/* ---- Audio of recorded movies -------------------------------------------------------------
 * path: a movie file as NUL-terminated text, borrowed for the call and used byte for byte; only a
 * regular local file in a QuickTime/MPEG-4 or Matroska/WebM container is read (no URL, FIFO,
 * device or still picture). Each call blocks until its reply is ready, which the caller owns and
 * frees with pellix_string_free; a bad path or an unreadable movie is answered at once with
 * {"error": text}. */

/* {"tracks":[{"channels":n,"duration":seconds}]}, one entry per audio track in the movie's order,
 * channels 0 when the file does not say; [] for a movie without audio. */
PELLIX_BRIDGE_EXPORT char *pellix_audio_tracks(const char *path);

/* {"levels":[dB,...]}: the first audio track with exactly one channel, decoded to 16 kHz mono, one
 * level per full window of 1,600 samples (a final partial window is left out), each 20 log10 of the
 * window's RMS with the RMS floored at 0.000001, rounded to one decimal; [] when no track has one
 * channel. */
PELLIX_BRIDGE_EXPORT char *pellix_mic_levels(const char *path);

/* ---- Media utilities ---------------------------------------------------------------------
 * Paths are NUL-terminated text, borrowed for the call and used byte for byte. Movies are read as
 * above (regular local movie files only). */

/* {"width":w,"height":h}: the stored pixel size of the movie's first video track (a rotated phone
 * video keeps its unrotated size; a cover picture is no video track), {"error":"This recording has
 * no video."}, or the movie reader's error. Blocks until done; the caller owns the reply and frees
 * it with pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_video_size(const char *path);

/* Copies the video and audio streams of the movie at src, unchanged, into a QuickTime movie at dst
 * and answers {"durationMs":n} (the copy's length in whole milliseconds, truncated) or
 * {"error":text}: "Pellix can't read video from that file. Try an MP4 or MOV." (no movie with
 * video), "That video can't be copied as it is." (a stream QuickTime cannot hold), or "Import
 * failed: " and the cause. The copy is written beside dst and renamed over it only when complete,
 * so a failure leaves no partial file and any file at dst unchanged. Blocks until done; the
 * caller owns the reply and frees it with pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_import_movie(const char *src, const char *dst);

/* Copies audio track `track` (0 for the first, in the movie's track order) of the movie at src,
 * its packets unchanged and its time stamps as they were, into an MPEG-4 file at dst holding that
 * stream alone, and answers {"copied":true}; {"copied":false} when the movie has no such track
 * (nothing is written); or {"error":text} (an unreadable movie, a codec MPEG-4 cannot hold, a dst
 * that cannot be written). Written beside dst and renamed over it when complete. Blocks until
 * done; the caller owns the reply and frees it with pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_copy_audio_track(const char *src, const char *dst, int32_t track);

/* Puts the file at path (which need not exist; a relative path is taken from the current folder)
 * on the desktop clipboard as a copied file: text/uri-list, x-special/gnome-copied-files and the
 * path as UTF8_STRING. The clipboard is changed on the thread running GTK's main loop, which this
 * waits for (at most about two seconds); false when no GTK main loop runs, or GTK refuses. */
PELLIX_BRIDGE_EXPORT bool pellix_copy_file(const char *path);

/* Writes at dst a JPEG (quality 90) of the picture at src (JPEG, PNG or HEIC, known by its
 * content; EXIF orientation applied), shrunk with a Lanczos filter so that its longer side is at
 * most max_pixel_size; a smaller picture keeps its size. The JPEG is written beside dst and
 * renamed over it. False, with dst unchanged, for max_pixel_size <= 0, a picture that cannot be
 * read or has over 100 megapixels by its header, or a dst that cannot be written. Works on the
 * calling thread. */
PELLIX_BRIDGE_EXPORT bool pellix_convert_image(const char *src, const char *dst, int32_t max_pixel_size);
/* ---- Faces in camera movies ----------------------------------------------------------------
 * path: as for the audio calls above. */
/* {"samples":[{"t":ms,"x":f,"y":f,"size":f}]}: the largest face of the first frame at or after 0 s,
 * then of the first frame at or after each analysed frame's time + 0.2 s, in ascending t (whole
 * milliseconds of the frame's presentation time); x, y its centre as fractions of the frame with
 * the origin top left, size its height over the frame's. Frames without a face add nothing;
 * [] for a movie without video. {"error":"face detection data is missing (install opencv-data)"}
 * without OpenCV's frontal-face cascade. */
PELLIX_BRIDGE_EXPORT char *pellix_face_track(const char *path);

/* ---- Translation ---------------------------------------------------------------------------
 * Apertium, run as a separate program for each call; nothing is kept between calls. Language
 * identifiers may be given in any usual form ("en", "en-US", "eng"); only the primary language
 * counts. Replies are compact JSON; a failure is {"error": text}. */

/* {"languages":[...]}: the minimal identifiers ("en", "es") of both sides of every installed pair,
 * distinct and sorted; {"languages":[]} without Apertium. Never an error. The caller owns the
 * reply and frees it with pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_translation_languages(void);

/* request_json {"source":text,"target":text}, borrowed for the call; other keys are ignored. The
 * reply {"status":"installed"} when a pair translating source into target is installed,
 * "supported" when a Debian package provides it, "unsupported" otherwise, or
 * {"error":"invalid request"} when the request is not an object or either key is missing or not
 * text. The caller owns the reply and frees it with pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_translation_status(const char *request_json);

/* request_json {"source":text,"target":text,"texts":[text...]}, borrowed for the call, translated
 * as one batch by one Apertium run of at most 30 s plus 0.5 s per text (then it is killed). The
 * reply {"texts":[...]} has as many texts as asked, a text without an answer unchanged; or
 * {"error":"invalid translation request"} for a missing or mistyped key or a non-text in "texts",
 * an error naming the pair when no installed pair translates it, or the first line of Apertium's
 * standard error ("translation failed" when it wrote none). Every thread and process the call
 * started has ended when it returns. The caller owns the reply and frees it with
 * pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_translate(const char *request_json);

/* ---- Speech recognition -------------------------------------------------------------------
 * On the machine only, with the speech models installed for the recogniser (PocketSphinx's model
 * folders; PELLIX_SPEECH_MODELS names another folder holding them). Locales are BCP 47 texts. */

/* {"supported":[locale...],"installed":[locale...]}, each sorted ascending; what is installed is
 * all that is supported, as no model is downloaded. The caller frees it with pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_speech_locales(void);

/* Transcribes one audio track of a movie. request_json {"path":text,"audioTrack":integer (index
 * among the movie's audio tracks),"locale":text} is borrowed for the call; other keys are ignored.
 * Blocks until done and answers {"locale":the locale used,"segments":[{"start","end","text",
 * "words":[{"start","end","text"}]}]} (seconds on the movie's timeline, segments in time order),
 * no segments for a track index the movie lacks, or {"error":text}: "invalid transcription
 * request" (the callback then never runs), "On-device transcription does not support <locale>
 * yet.", "could not load the speech model", or the movie's read error. callback (NULL allowed)
 * receives fractions from 0 to 1 that never fall, on module threads, one call at a time, ending
 * with exactly 1.0 on success and never after this returns. The caller frees the reply with
 * pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_transcribe(const char *request_json, pellix_progress_fn callback, void *context);

/* ---- Camera cut-out ----------------------------------------------------------------------
 * The person kept and the background made transparent in every frame of a movie's first video
 * track, by the person model installed at set-up (PELLIX_PERSON_MODEL names another file). */

/* Writes output_path: a QuickTime movie with one ProRes 4444 track with straight alpha, at the
 * camera's size and frame times, no audio. Both paths are borrowed NUL-terminated file names. It is
 * written beside the output as ".cutout-<UUID>.mov" and renamed over it when complete; on failure
 * the old output is untouched and the temporary file removed. Blocks until done and answers
 * {"frames":duration x nominal frame rate, truncated} or {"error":text}: "This recording has no
 * camera video.", or "Background removal failed: " and the cause (the input's read error, "the
 * camera video has no usable size or frame rate", "the person model is not installed", "no frame
 * could be processed", the writer's error). callback (NULL allowed) receives fractions from 0 to 1
 * on a module thread while this blocks: at the first written frame, then whenever the share has
 * grown by 0.02. The caller frees the reply with pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_camera_cutout(const char *input_path, const char *output_path,
                                                pellix_progress_fn callback, void *context);

/* ---- Export ----------------------------------------------------------------------------------
 * A recording's edit rendered into a movie or a GIF from the job the back end wrote. */

/* Renders the export job job_json (NUL-terminated UTF-8, borrowed for the call) into the file
 * its "output" names: "mp4" (and any other format) an MPEG-4 file with H.264, "mov" a QuickTime
 * file with HEVC tagged hvc1, "gif" a looping GIF. The file is written beside the output as
 * ".<name>.partial-XXXXXX" and renamed over it when complete; on failure or cancel only that file
 * goes and a file already at the output stays. Blocks until done and answers
 * {"path":output,"warnings":[texts]} or {"error":text}: "invalid export job: " and the fault (at
 * once, nothing written, no progress), "Export cancelled.", the screen or camera movie's open
 * error or "Could not read the recording.", "Could not create the GIF file.", "Could not finish
 * the GIF.", or "writing: " and the cause. progress (NULL allowed: no reports, no cancelling)
 * receives fractions from 0 to 1 that never fall, one call at a time on a module thread: the first
 * frame, then steps of at least 0.005, the last frame; answering false cancels within a second.
 * After success it receives exactly 1.0 once more, its answer ignored. The caller frees the reply
 * with pellix_string_free. */
PELLIX_BRIDGE_EXPORT char *pellix_export(const char *job_json, pellix_export_progress_fn progress, void *context);

#ifdef __cplusplus
}
#endif

#endif /* PELLIX_BRIDGE_H */
