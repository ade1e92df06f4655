/*
 * Looks the recording up first and derives the bundle path from the metadata found, so an unknown
 * id fails before any folder is checked.
 */
#include "commands/editor/trusted_record.hpp"

#include "commands/frame/trusted_bundle.hpp"
#include "pellix_storage/library/library.hpp"

namespace pellix_desktop_lib::commands::editor {

pellix_core::Result<TrustedRecord> trusted_record(
    const pellix_storage::library::Library& library, const pellix_core::domain::recording::RecordingId& id)
{
    TrustedRecord record;
    record.meta = PELLIX_TRY(library.get(id));
    record.bundle = PELLIX_TRY(frame::trusted_bundle(record.meta));
    return record;
}

} // namespace pellix_desktop_lib::commands::editor
