#pragma once

// The bundle folder of a new recording, which no other recording may share: the failure path of a
// start or an import deletes the folder it made, and must never delete another recording's.

#include <filesystem>
#include <functional>
#include <string_view>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"

namespace pellix_storage::project {

struct NewBundle {
    pellix_core::domain::recording::RecordingId id;
    std::filesystem::path path;
};

using IdSource = std::function<pellix_core::Result<pellix_core::domain::recording::RecordingId>()>;

// Creates the recordings folder (with missing parents) and in it a bundle folder that did not
// exist before, named after `title` and an id from `next_id`; an id whose folder exists already is
// passed over for the next one, a few times at most. Errors, before anything is created: the
// invalid-input error "recordings folder must be an absolute path" for a recordings folder that is
// not absolute or holds a NUL byte, and the one for a recordings folder or a bundle name that is
// not UTF-8 (the library and the module take paths as UTF-8 text and would name another file);
// then the I/O error of a folder that cannot be created (what was created stays), or the error of
// `next_id`.
[[nodiscard]] pellix_core::Result<NewBundle> create_new_bundle(
    const std::filesystem::path& recordings_dir, std::string_view title, const IdSource& next_id);

} // namespace pellix_storage::project
