/*
 * Teaches the JSON layer to read, write and describe a recording's id, bundle path, metadata and
 * capture source. The id and the path have hand-written codecs that delegate to the UUID codec or
 * treat the value as text. The other types are constexpr tables that pair a key with a member
 * pointer, or a name with an enumerator or alternative. These are template specializations, so a
 * source file has to see them before it first uses one of the types with the JSON layer.
 */
#pragma once

// JSON forms and descriptions of the recording records.

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/standard_codecs.hpp"

namespace pellix_core::json {

// A transparent newtype: the UUID text itself.
template <>
struct Codec<domain::recording::RecordingId> {
    using RecordingId = domain::recording::RecordingId;

    static const TypeInfo& info()
    {
        static constexpr TypeInfo info{"RecordingId", "pellix_core::domain::recording"};
        return info;
    }

    // Reads into a local UUID first, so a failed read leaves `out` as the caller had it. The UUID
    // codec's error is returned unchanged.
    static JsonResult<void> read(const Node& node, RecordingId& out)
    {
        id::Uuid uuid;
        auto outcome = Codec<id::Uuid>::read(node, uuid);
        if (outcome)
            out = RecordingId(uuid);
        return outcome;
    }

    // Keeps the same all-or-nothing rule as read: `out` is assigned only on ReadOutcome::Read, and
    // any other outcome goes back to the caller as it came.
    static ReadOutcome stream(TextCursor& cursor, RecordingId& out)
    {
        id::Uuid uuid;
        const ReadOutcome read = Codec<id::Uuid>::stream(cursor, uuid);
        if (read == ReadOutcome::Read)
            out = RecordingId(uuid);
        return read;
    }

    template <class Sink>
    static void write(Sink& sink, const RecordingId& value)
    {
        Codec<id::Uuid>::write(sink, value.uuid());
    }

    // Refers to the id as a named type of its own, while shape() says what it wraps, so
    // descriptions can tell a RecordingId from a bare UUID although both have the same JSON.
    static describe::DataType describe(describe::TypeCollection& types) { return binding_ref<RecordingId>(types); }
    static describe::Shape shape(describe::TypeCollection& types)
    {
        return describe::NewtypeShape{Codec<id::Uuid>::describe(types)};
    }
    // Has to agree with read, stream and write, which put no object or key around the UUID. If one
    // of them added a wrapper, this attribute would describe the wrong form.
    static std::vector<describe::Attribute> attributes()
    {
        return {{describe::Attribute::Name::Transparent, std::nullopt}};
    }
};

// Described, read and written as a path; kept as text.
template <>
struct Codec<domain::recording::BundlePath> {
    using BundlePath = domain::recording::BundlePath;

    static JsonResult<void> read(const Node& node, BundlePath& out)
    {
        std::string text;
        auto outcome = read_path_text(node, text);
        if (outcome)
            out = BundlePath(std::move(text));
        return outcome;
    }

    static ReadOutcome stream(TextCursor& cursor, BundlePath& out)
    {
        // The cursor hands out a view, so the text is copied into a string that the path owns; the
        // record must not depend on the cursor's buffer.
        std::string_view text;
        const ReadOutcome read = cursor.text(text);
        if (read == ReadOutcome::Read)
            out = BundlePath(std::string(text));
        return read;
    }

    template <class Sink>
    static void write(Sink& sink, const BundlePath& value)
    {
        sink.string(value.text());
    }

    // Answers with the Path primitive itself and registers nothing, so this codec needs no info()
    // or shape() as RecordingId's does.
    static describe::DataType describe(describe::TypeCollection&)
    {
        return describe::DataType::primitive(describe::Primitive::Path);
    }
};

template <>
struct EnumSchema<domain::recording::RecordingKind> {
    using RecordingKind = domain::recording::RecordingKind;
    static constexpr TypeInfo info{"RecordingKind", "pellix_core::domain::recording"};
    static constexpr std::array variants{
        enum_variant(RecordingKind::Screen, "Screen"),
        enum_variant(RecordingKind::Call, "Call", " Audio-only call recording (e.g. a Slack huddle)."),
    };
};

// The six keys are required, so an entry that lacks one is rejected rather than filled with a
// default. `id` and `bundle_path` go through the two codecs above, `kind` through the enum table.
template <>
struct Schema<domain::recording::RecordingMeta> {
    using RecordingMeta = domain::recording::RecordingMeta;
    static constexpr TypeInfo info{
        "RecordingMeta", "pellix_core::domain::recording", " A recording as indexed in the library."};
    static constexpr auto fields = std::tuple{
        required("id", &RecordingMeta::id),
        required("title", &RecordingMeta::title),
        required("kind", &RecordingMeta::kind),
        required("created_at", &RecordingMeta::created_at),
        required("duration_ms", &RecordingMeta::duration_ms),
        required("bundle_path", &RecordingMeta::bundle_path, " Absolute path of the `.pellix` bundle directory."),
    };
};

template <>
struct Schema<domain::recording::capture_source::Display> {
    using Display = domain::recording::capture_source::Display;
    // The member stays in snake case in C++ and `renamed` sets the JSON key: display_id becomes
    // "displayId". The rename is made per field, so a new field of several words needs its own.
    static constexpr auto fields = std::tuple{required("display_id", &Display::display_id).renamed("displayId")};
};

template <>
struct Schema<domain::recording::capture_source::Window> {
    using Window = domain::recording::capture_source::Window;
    static constexpr auto fields = std::tuple{required("window_id", &Window::window_id).renamed("windowId")};
};

template <>
struct Schema<domain::recording::capture_source::Device> {
    using Device = domain::recording::capture_source::Device;
    static constexpr auto fields = std::tuple{required("device_id", &Device::device_id).renamed("deviceId")};
};

template <>
struct Schema<domain::recording::capture_source::Area> {
    using Area = domain::recording::capture_source::Area;
    // Only the first key needs a rename; the other four are single words and read the same in
    // either style.
    static constexpr auto fields = std::tuple{
        required("display_id", &Area::display_id).renamed("displayId"),
        required("x", &Area::x),
        required("y", &Area::y),
        required("width", &Area::width),
        required("height", &Area::height),
    };
};

// The four alternatives with data take their fields from the Schemas above, while None has no
// field table. A new source needs an entry here and, if it carries data, a Schema as well.
template <>
struct TaggedSchema<domain::recording::CaptureSource> {
    using CaptureSource = domain::recording::CaptureSource;
    static constexpr TypeInfo info{"CaptureSource", "pellix_core::domain::recording", " What to capture video from."};
    static constexpr auto variants = std::tuple{
        alternative<CaptureSource::Display>("Display"),
        alternative<CaptureSource::Window>("Window"),
        alternative<CaptureSource::Device>("Device", " An iPhone or iPad connected by cable, or another capture device."),
        alternative<CaptureSource::Area>("Area", " `x`/`y`/`width`/`height` are points relative to the display's top-left."),
        alternative<CaptureSource::None>("None"),
    };
};

} // namespace pellix_core::json
