/*
 * Carries UUIDs and UTC times as JSON strings. Tree and streamed reads go to the plain functions
 * declared here, while writing and describing are done inline. A streamed read that ends in Redo
 * leaves the value to be read again from its tree.
 */
#pragma once

// Codecs of the identifier and time values: a UUID is its 36-character text, a point in time its
// RFC 3339 text in UTC.

#include "pellix_core/id/uuid.hpp"
#include "pellix_core/json/codec.hpp"
#include "pellix_core/time/utc_time.hpp"

namespace pellix_core::json {

JsonResult<void> read_uuid(const Node& node, id::Uuid& out);
JsonResult<void> read_time(const Node& node, time::UtcTime& out);
// Well-formed text only; anything else is Redo.
ReadOutcome stream_uuid(TextCursor& cursor, id::Uuid& out);
ReadOutcome stream_time(TextCursor& cursor, time::UtcTime& out);

template <>
struct Codec<id::Uuid> {
    static JsonResult<void> read(const Node& node, id::Uuid& out) { return read_uuid(node, out); }
    static ReadOutcome stream(TextCursor& cursor, id::Uuid& out) { return stream_uuid(cursor, out); }

    template <class Sink>
    static void write(Sink& sink, const id::Uuid& value)
    {
        // Exactly 32 hex digits and 4 hyphens, with no room for a terminator, so the view below
        // must take its length from the array.
        char text[36];
        value.write_to(text);
        // The view points into a local buffer, so the sink has to use or copy the text before
        // returning.
        sink.string(std::string_view(text, sizeof text));
    }

    static describe::DataType describe(describe::TypeCollection&)
    {
        // A primitive needs no entry in the type collection, so the parameter stays unused.
        return describe::DataType::primitive(describe::Primitive::Uuid);
    }
};

template <>
struct Codec<time::UtcTime> {
    static JsonResult<void> read(const Node& node, time::UtcTime& out) { return read_time(node, out); }
    static ReadOutcome stream(TextCursor& cursor, time::UtcTime& out) { return stream_time(cursor, out); }

    template <class Sink>
    static void write(Sink& sink, const time::UtcTime& value)
    {
        sink.string(value.to_rfc3339());
    }

    static describe::DataType describe(describe::TypeCollection&)
    {
        return describe::DataType::primitive(describe::Primitive::UtcTime);
    }
};

} // namespace pellix_core::json
