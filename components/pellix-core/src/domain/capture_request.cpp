#include "pellix_core/domain/capture_request.hpp"

#include "pellix_core/domain/capture_request_json.hpp"

namespace pellix_core::domain::capture {

Result<RecordingRequest> RecordingRequest::deserialize(std::string_view text)
{
    return json::from_text<RecordingRequest>(text);
}

Result<RecordingRequest> RecordingRequest::from_value(const json::Node& value)
{
    return json::read<RecordingRequest>(value);
}

Result<json::Node> RecordingRequest::to_value() const
{
    return json::to_value(*this);
}

// A status holds no text, so the writer has nothing that could be refused.
std::string RecorderStatus::serialize() const
{
    return json::to_text(*this).value_or(std::string());
}

} // namespace pellix_core::domain::capture
