#pragma once

// The export job as the module reads it: one record per JSON object of the job text, holding
// exactly what the text said. A key that may be left out is a std::optional here (absent and null
// read alike), so a consumer sees what is missing and chooses the meaning itself; the reader fills
// in no default. Enumerated values stay texts ("blur", "topLeft"): what an unknown name means is
// the consumer's to say. Fractions are of the source frame, pixels are canvas pixels, times ms.
//
// A job is a plain value: read once by `read_export_job`, then shared read-only by the
// compositor, the mixer and the writer of one export.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellix_bridge::exporting::job {

// Canvas size and where the screen content sits on it.
struct JobLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double radius = 0;
    double pad = 0;

    friend bool operator==(const JobLayout&, const JobLayout&) = default;
};

struct JobStyle {
    // "none", "solid" (color), "gradient" (from, to, angle) or "image" (path, blur).
    struct Background {
        std::string type;
        std::optional<std::string> color;
        std::optional<std::string> from;
        std::optional<std::string> to;
        std::optional<double> angle;
        std::optional<std::string> path;
        std::optional<double> blur;

        friend bool operator==(const Background&, const Background&) = default;
    };

    // A rectangle in fractions of the source frame, as stored in the editor document (unclamped).
    struct Crop {
        double x = 0;
        double y = 0;
        double w = 0;
        double h = 0;

        friend bool operator==(const Crop&, const Crop&) = default;
    };

    struct Cursor {
        bool visible = false;
        double size = 0;
        bool click_effect = false;
        std::optional<bool> motion_blur;
        // "macos", "dot" or "outline".
        std::optional<std::string> look;

        friend bool operator==(const Cursor&, const Cursor&) = default;
    };

    struct Camera {
        bool visible = false;
        // "circle", "rounded" or "square".
        std::string shape;
        double size = 0;
        // "topLeft", "topRight", "bottomLeft" or "bottomRight".
        std::string position;
        bool mirror = false;
        // "overlay", "split", "camera" or "screen".
        std::optional<std::string> layout;
        std::optional<double> brightness;
        std::optional<double> contrast;
        std::optional<double> saturation;
        std::optional<double> warmth;
        std::optional<double> sharpen;

        friend bool operator==(const Camera&, const Camera&) = default;
    };

    struct Keys {
        bool visible = false;
        double size = 0;
        // "top" or "bottom".
        std::string position;

        friend bool operator==(const Keys&, const Keys&) = default;
    };

    struct Captions {
        // "pill" or "shadow".
        std::string look;
        double size = 0;
        // "top" or "bottom".
        std::string position;
        bool highlight_words = false;

        friend bool operator==(const Captions&, const Captions&) = default;
    };

    Background background;
    double shadow = 0;
    std::optional<double> shadow_angle;
    std::optional<double> shadow_distance;
    std::optional<double> shadow_softness;
    std::optional<double> inset;
    std::optional<std::string> inset_color;
    std::optional<bool> device_frame;
    std::optional<Crop> crop;
    Cursor cursor;
    std::optional<Camera> camera;
    std::optional<Keys> keys;
    std::optional<Captions> captions;

    friend bool operator==(const JobStyle&, const JobStyle&) = default;
};

struct JobPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const JobPoint&, const JobPoint&) = default;
};

// The motion of one output frame, computed by the back end.
struct JobFrame {
    struct Mask {
        // "blur" or "highlight".
        std::string kind;
        JobStyle::Crop rect;
        // 0 to 1, fading over the 200 ms around the mask's own times.
        double opacity = 0;

        friend bool operator==(const Mask&, const Mask&) = default;
    };

    struct Cursor {
        double x = 0;
        double y = 0;
        double scale = 0;
        double opacity = 0;
        // Cursor shape name: "arrow", "ibeam", "pointer", …
        std::string kind;

        friend bool operator==(const Cursor&, const Cursor&) = default;
    };

    struct Ripple {
        double x = 0;
        double y = 0;
        // 0 to 1 as the ring expands.
        double progress = 0;

        friend bool operator==(const Ripple&, const Ripple&) = default;
    };

    struct Keys {
        std::string text;
        double opacity = 0;

        friend bool operator==(const Keys&, const Keys&) = default;
    };

    // Recording time (ms) of the source pictures of this frame.
    double t = 0;
    // In the editor document's order; a frame without the key has none.
    std::vector<Mask> masks;
    double zoom = 0;
    double focus_x = 0;
    double focus_y = 0;
    std::optional<Cursor> cursor;
    // Where the cursor was 33 ms earlier.
    std::optional<JobPoint> trail;
    std::vector<Ripple> ripples;
    std::optional<Keys> keys;
    double camera_scale = 0;
    std::optional<double> camera_flip;
    std::optional<double> face_x;
    std::optional<double> face_y;
    std::optional<double> loupe;
    std::optional<double> loupe_x;
    std::optional<double> loupe_y;

    friend bool operator==(const JobFrame&, const JobFrame&) = default;
};

struct JobAudio {
    // A kept part of the recording (whole ms of recording time) and its speed.
    struct Segment {
        double start_ms = 0;
        double end_ms = 0;
        double speed = 0;

        friend bool operator==(const Segment&, const Segment&) = default;
    };

    struct Music {
        std::string path;
        // 0 to 1.
        double volume = 0;
        // Gains at 0, 100, 200, … ms of output time; empty when the music is not ducked.
        std::vector<double> duck_gains;

        friend bool operator==(const Music&, const Music&) = default;
    };

    std::vector<Segment> segments;
    // Per audio track of the screen movie, in track order: "system" or "microphone".
    std::vector<std::string> track_kinds;
    double system_volume = 0;
    double mic_volume = 0;
    bool normalize = false;
    bool reduce_noise = false;
    std::optional<bool> echo_cancellation;
    std::optional<bool> voice_mode;
    // Length of the output timeline.
    std::optional<double> duration_ms;
    // Output times of click sounds.
    std::optional<std::vector<double>> clicks;
    std::optional<Music> music;

    friend bool operator==(const JobAudio&, const JobAudio&) = default;
};

// A burned-in caption on the output timeline; the text may hold one line feed.
struct JobCaption {
    double start_ms = 0;
    double end_ms = 0;
    std::string text;

    friend bool operator==(const JobCaption&, const JobCaption&) = default;
};

struct ExportJob {
    // The screen movie.
    std::string media;
    // The camera movie; none when there is none or the style hides the camera.
    std::optional<std::string> webcam;
    std::string output;
    // "mp4", "mov" or "gif".
    std::string format;
    std::int64_t fps = 0;
    // Average video bit rate, bits per second.
    std::int64_t bitrate = 0;
    JobLayout layout;
    JobStyle style;
    // One per output frame, in output order.
    std::vector<JobFrame> frames;
    // None for GIF and when there is nothing to hear.
    std::optional<JobAudio> audio;
    // None when no captions are burned in; an empty list is a burned-in track with no cue kept.
    std::optional<std::vector<JobCaption>> captions;

    friend bool operator==(const ExportJob&, const ExportJob&) = default;
};

} // namespace pellix_bridge::exporting::job
