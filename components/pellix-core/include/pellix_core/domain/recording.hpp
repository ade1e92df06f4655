#pragma once

// The identity of a recording and the record under which the library knows it.

#include <cstdint>
#include <filesystem>
#include <string>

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
    std::filesystem::path bundle_path;

    // Compact text, keys in declaration order (command replies).
    Result<std::string> serialize() const;
    // A value tree: keys in byte order (the bundle's project file and in-progress marker).
    Result<json::Node> to_value() const;
    // From JSON text (recovery of in-progress markers).
    static Result<RecordingMeta> deserialize(std::string_view text);

    friend bool operator==(const RecordingMeta&, const RecordingMeta&) = default;
};

} // namespace pellix_core::domain::recording
