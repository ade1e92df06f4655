#pragma once

// Which application a stream playing through the audio server belongs to. A client may declare
// an identity of its own (its properties) besides the one its process has; a stream belongs to an
// application when either identity is that application's.

#include <optional>
#include <string_view>

#include "pellix_platform/identity/app_identity.hpp"
#include "pellix_platform/pulse/stream_list.hpp"

namespace pellix_capture::stream {

// The identity to list the stream's application by: the declared one, else the process's.
std::optional<pellix_platform::identity::AppIdentity> listed_identity(
    const pellix_platform::pulse::SinkInput& input, const pellix_platform::identity::DesktopEntries& entries);

bool plays_for(const pellix_platform::pulse::SinkInput& input, std::string_view bundle_id,
    const pellix_platform::identity::DesktopEntries& entries);

} // namespace pellix_capture::stream
