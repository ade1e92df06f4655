#pragma once

// The folders whose files the pages may read over asset:. Empty at start; the setup allows the
// recordings folder and the backgrounds folder as it goes, and later allows add to what is
// there. Safe to use from any thread.
//
// When given a roots file, every allow rewrites it (mode 0600) so that the web process, which
// opens media itself, reads the same roots; see asset_access.hpp for how a path is judged.

#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "bridge/asset_access.hpp"
#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::bridge {

class AssetScope {
public:
    // `home` is the user's home folder, which is never allowed as a whole.
    explicit AssetScope(std::filesystem::path home, std::optional<std::filesystem::path> roots_file = std::nullopt);

    // Allows `root` (absolute; it need not exist yet) once its existing part is canonical. Fails
    // with InvalidInput for a relative root, PermissionDenied for "/", the home folder or a folder
    // holding it, and the roots file's I/O error, in which case the root is not allowed either.
    [[nodiscard]] pellix_core::Result<void> allow(const std::filesystem::path& root, AssetRootKind kind);

    // The file at `path` (absolute, not percent-encoded), opened for reading, or why not.
    std::expected<AssetFile, AssetRefusal> open(std::string_view path) const;

    // Whether the canonical `path` lies where a root admits files, judged by its name alone; for
    // files about to be written.
    bool admits(std::string_view path) const;

    std::vector<AssetRoot> roots() const;

private:
    [[nodiscard]] pellix_core::Result<void> publish(const std::vector<AssetRoot>& roots) const;

    std::filesystem::path m_home; // canonical when it exists
    std::optional<std::filesystem::path> m_roots_file;
    mutable std::shared_mutex m_lock;
    std::vector<AssetRoot> m_roots; // guarded by m_lock
    std::mutex m_publish_lock; // one rewrite of the roots file at a time, in the order of allows
};

} // namespace pellix_desktop_lib::bridge
