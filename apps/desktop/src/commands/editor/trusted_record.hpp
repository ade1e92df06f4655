#pragma once

// What every editor command starts with: the library record of the recording and its bundle
// folder, once the folder has passed the bundle check (frame/trusted_bundle.hpp); and the turn
// of a core outcome into a command's answer.

#include <expected>
#include <filesystem>
#include <type_traits>
#include <utility>

#include "error/command_error.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"

namespace pellix_storage::library {
class Library;
}

namespace pellix_desktop_lib::commands::editor {

struct TrustedRecord {
    pellix_core::domain::recording::RecordingMeta meta;
    std::filesystem::path bundle;
};

// NotFound "recording {id}" from the library, or InvalidInput "invalid path".
[[nodiscard]] pellix_core::Result<TrustedRecord> trusted_record(
    const pellix_storage::library::Library& library, const pellix_core::domain::recording::RecordingId& id);

template <class T>
std::expected<T, error::CommandError> answered(pellix_core::Result<T> outcome)
{
    if (!outcome)
        return std::unexpected(error::command_error_from_core(outcome.error()));
    return std::move(*outcome);
}

} // namespace pellix_desktop_lib::commands::editor
