/*
 * Joins transcript segments into plain text, and reads a translation status from a bridge reply
 * through a private struct and its schema.
 */
#include "pellix_core/domain/transcript.hpp"

#include "pellix_core/domain/bridge_reply.hpp"
#include "pellix_core/domain/transcript_json.hpp"

namespace pellix_core::domain::transcript {
namespace {

struct TranslationStatusReply {
    TranslationStatus status = TranslationStatus::Unsupported;
};

} // namespace
} // namespace pellix_core::domain::transcript

namespace pellix_core::json {

// Must be declared before read_translation_status, whose call makes the compiler instantiate the
// reader for this struct.
template <>
struct Schema<domain::transcript::TranslationStatusReply> {
    using Reply = domain::transcript::TranslationStatusReply;
    static constexpr TypeInfo info{"TranslationStatusReply", transcript_module};
    static constexpr auto fields = std::tuple{required("status", &Reply::status)};
};

} // namespace pellix_core::json

namespace pellix_core::domain::transcript {

std::string Transcript::plain_text() const
{
    std::string text;
    for (const TranscriptSegment& segment : segments) {
        // Compares addresses rather than testing whether `text` is empty, so an empty first
        // segment is still followed by a space: "" and "b" give " b".
        if (&segment != &segments.front())
            text.push_back(' ');
        text.append(segment.text);
    }
    return text;
}

Result<TranslationStatus> read_translation_status(std::string_view reply)
{
    auto read = read_bridge_reply<TranslationStatusReply>(reply);
    if (!read)
        return std::unexpected(std::move(read).error());
    return read->status;
}

} // namespace pellix_core::domain::transcript
