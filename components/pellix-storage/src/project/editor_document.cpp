/*
 * Saves a project as the editor document inside its bundle folder. The project is checked and
 * turned into text first; only then is the folder's mutex taken and the file replaced, so saves of
 * one folder queue up while saves of different folders can run side by side. The mutexes come from
 * one process-wide table that holds weak references, and the savers themselves keep them alive.
 */
#include "pellix_storage/project/editor_document.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "file/finite_numbers.hpp"
#include "pellix_core/domain/editor_project_json.hpp"
#include "pellix_storage/file/replace_file.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_storage::project {
namespace {

namespace fs = std::filesystem;
using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::editor::EditorProject;

// One mutex per bundle folder that is being saved, shared by every save of that folder and
// dropped when the last of them is done.
class BundleLocks {
public:
    static BundleLocks& instance()
    {
        static BundleLocks locks;
        return locks;
    }

    std::shared_ptr<std::mutex> lock_for(const fs::path& bundle_dir)
    {
        fs::path key = identity(bundle_dir);
        std::lock_guard guard(m_mutex);
        // Erasing under m_mutex keeps the table from growing with each folder ever saved. A mutex
        // that a save still holds is not expired, so its entry stays.
        std::erase_if(m_locks, [](const auto& entry) { return entry.second.expired(); });
        std::weak_ptr<std::mutex>& slot = m_locks[key];
        std::shared_ptr<std::mutex> lock = slot.lock();
        // Empty for a new key, and also when the last owner let go after the sweep above.
        if (!lock) {
            lock = std::make_shared<std::mutex>();
            slot = lock;
        }
        return lock;
    }

private:
    // Two spellings of one folder ("a/b", "a/./b/", a link to it) must share a lock.
    static fs::path identity(const fs::path& bundle_dir)
    {
        std::error_code error;
        fs::path canonical = fs::weakly_canonical(bundle_dir, error);
        if (!error)
            return canonical;
        return fs::absolute(bundle_dir, error).lexically_normal();
    }

    std::mutex m_mutex;
    std::map<fs::path, std::weak_ptr<std::mutex>> m_locks;
};

} // namespace

Result<void> save_editor_document(const fs::path& bundle_dir, const EditorProject& project)
{
    if (auto found = file::first_non_finite(project)) {
        return std::unexpected(
            CoreError::invalid_input(fmt::format("editor document holds a number that is not finite at `{}`", *found)));
    }
    // Done before locking, so a failed serialisation never waits for another save.
    std::string text = PELLIX_TRY(project.serialize(pellix_core::json::Layout::Pretty));
    std::shared_ptr<std::mutex> bundle_lock = BundleLocks::instance().lock_for(bundle_dir);
    // Declared after bundle_lock, so it is destroyed first: the mutex is unlocked before the
    // reference that may be its last is dropped.
    std::lock_guard guard(*bundle_lock);
    auto replaced = file::replace_file(bundle_dir / editor_document_file, text);
    if (!replaced)
        return std::unexpected(CoreError(std::move(replaced).error().error));
    return {};
}

} // namespace pellix_storage::project
