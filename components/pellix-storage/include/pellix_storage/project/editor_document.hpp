#pragma once

// Writing a recording's editor document, "editor.json" in its bundle folder. Only the editor's
// save writes it, after bringing the project into range for the recording; this writes what it
// is given, indented, through "editor.json.tmp" and a rename, so a reader sees either the whole
// old or the whole new document.
//
// Saves of the same bundle wait for each other, wherever in the process they come from, so two
// never share the temporary file; saves of different bundles run side by side.

#include <filesystem>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/result.hpp"

namespace pellix_storage::project {

// InvalidInput, with nothing written, for a project holding a number that is not finite (it
// would be written as null and the document could no longer be opened). Io when the temporary
// file cannot be written or renamed over "editor.json", which then stays as it was; a complete
// temporary file may remain after a failed rename.
[[nodiscard]] pellix_core::Result<void> save_editor_document(
    const std::filesystem::path& bundle_dir, const pellix_core::domain::editor::EditorProject& project);

} // namespace pellix_storage::project
