#pragma once

// The identity of a recording and the record under which the library knows it.

#include <cstdint>
#include <string>
#include <variant>

#include "pellix_core/domain/bundle_path.hpp"
#include "pellix_core/id/uuid.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/result.hpp"
#include "pellix_core/time/utc_time.hpp"

namespace pellix_core::domain::recording {

// Names one recording everywhere: library rows, the full-text index, bundle folder names, events
// and commands. New identifiers are random (version 4); the text form is 36 lower-case characters.
class RecordingId {
public:
    constexpr RecordingId() = default;
    explicit constexpr RecordingId(id::Uuid uuid)
        : m_uuid(uuid)
    {
    }

    // Fails only when the kernel's random source does.
    static Result<RecordingId> generate();
    // Any form the UUID parser takes; the error is the parser's own text.
    static Result<RecordingId> parse(std::string_view text);

    const id::Uuid& uuid() const { return m_uuid; }
    std::string to_string() const { return m_uuid.to_string(); }

    friend constexpr auto operator<=>(const RecordingId&, const RecordingId&) = default;
    friend constexpr bool operator==(const RecordingId&, const RecordingId&) = default;

private:
    id::Uuid m_uuid;
};

enum class RecordingKind {
    Screen,
    // Audio-only call recording (e.g. a Slack huddle).
    Call,
};

// A recording as indexed in the library.
struct RecordingMeta {
    RecordingId id;
    std::string title;
    RecordingKind kind = RecordingKind::Screen;
    time::UtcTime created_at;
    std::uint32_t duration_ms = 0;
    // Absolute path of the `.pellix` bundle directory.
    BundlePath bundle_path;

    // Compact text, keys in declaration order (command replies).
    Result<std::string> serialize() const;
    // A value tree: keys in byte order (the bundle's project file and in-progress marker).
    Result<json::Node> to_value() const;
    // From JSON text (recovery of in-progress markers).
    static Result<RecordingMeta> deserialize(std::string_view text);

    friend bool operator==(const RecordingMeta&, const RecordingMeta&) = default;
};

namespace capture_source {

struct Display {
    std::uint32_t display_id = 0;
    friend bool operator==(const Display&, const Display&) = default;
};

struct Window {
    std::uint32_t window_id = 0;
    friend bool operator==(const Window&, const Window&) = default;
};

// An iPhone or iPad connected by cable, or another capture device.
struct Device {
    std::string device_id;
    friend bool operator==(const Device&, const Device&) = default;
};

// `x`/`y`/`width`/`height` are points relative to the display's top-left.
struct Area {
    std::uint32_t display_id = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Area&, const Area&) = default;
};

// No video: the recording holds audio only.
struct None {
    friend bool operator==(const None&, const None&) = default;
};

} // namespace capture_source

// What to capture video from.
struct CaptureSource : std::variant<capture_source::Display, capture_source::Window, capture_source::Device,
                           capture_source::Area, capture_source::None> {
    using Display = capture_source::Display;
    using Window = capture_source::Window;
    using Device = capture_source::Device;
    using Area = capture_source::Area;
    using None = capture_source::None;
    using variant::variant;

    // From JSON text (document order, repeated keys refused).
    static Result<CaptureSource> deserialize(std::string_view text);
    // From an already parsed value (keys in byte order).
    static Result<CaptureSource> from_value(const json::Node& value);
};

} // namespace pellix_core::domain::recording
