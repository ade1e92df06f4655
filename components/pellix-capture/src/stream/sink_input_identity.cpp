/*
 * Ties a playing stream to an application by two identities, the one its properties declare and
 * the one found from its process id. listed_identity stops at the first it finds, while plays_for
 * tries both, so a stream can match an application it is not listed under.
 */
#include "stream/sink_input_identity.hpp"

namespace pellix_capture::stream {
namespace {

using pellix_platform::identity::AppIdentity;
using pellix_platform::identity::DesktopEntries;
using pellix_platform::pulse::SinkInput;

std::optional<AppIdentity> process_identity(const SinkInput& input, const DesktopEntries& entries)
{
    if (!input.owner.process_id)
        return std::nullopt;
    return pellix_platform::identity::identify_process(*input.owner.process_id, {}, entries);
}

} // namespace

std::optional<AppIdentity> listed_identity(const SinkInput& input, const DesktopEntries& entries)
{
    if (auto declared = pellix_platform::identity::identify_audio_client(input.owner.properties))
        return declared;
    return process_identity(input, entries);
}

bool plays_for(const SinkInput& input, std::string_view bundle_id, const DesktopEntries& entries)
{
    const auto declared = pellix_platform::identity::identify_audio_client(input.owner.properties);
    if (declared && declared->bundle_id == bundle_id)
        return true;
    // Also reached when the declared identity names a different application.
    const auto process = process_identity(input, entries);
    return process && process->bundle_id == bundle_id;
}

} // namespace pellix_capture::stream
