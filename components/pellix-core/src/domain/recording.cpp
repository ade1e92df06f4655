/*
 * Creates and parses recording ids, and converts recording metadata and capture sources between
 * objects and JSON.
 */
#include "pellix_core/domain/recording.hpp"

#include "pellix_core/domain/recording_json.hpp"

namespace pellix_core::domain::recording {

Result<RecordingId> RecordingId::generate()
{
    auto uuid = id::Uuid::random_v4();
    // The failure arrives as an error code, which CoreError stores as an Io error.
    if (!uuid)
        return std::unexpected(CoreError(uuid.error()));
    return RecordingId(*uuid);
}

Result<RecordingId> RecordingId::parse(std::string_view text)
{
    auto uuid = id::Uuid::parse(text);
    // The text came from the caller, so the parser's message is passed on as invalid input.
    if (!uuid)
        return std::unexpected(CoreError::invalid_input(uuid.error()));
    return RecordingId(*uuid);
}

Result<std::string> RecordingMeta::serialize() const
{
    return json::to_text(*this);
}

Result<json::Node> RecordingMeta::to_value() const
{
    return json::to_value(*this);
}

Result<RecordingMeta> RecordingMeta::deserialize(std::string_view text)
{
    return json::from_text<RecordingMeta>(text);
}

Result<CaptureSource> CaptureSource::deserialize(std::string_view text)
{
    return json::from_text<CaptureSource>(text);
}

Result<CaptureSource> CaptureSource::from_value(const json::Node& value)
{
    return json::read<CaptureSource>(value);
}

} // namespace pellix_core::domain::recording
