/*
 * Keeps the list of allowed roots and judges paths against it. allow resolves a root, refuses one
 * that covers the home folder, writes the new list to the roots file and only then puts it in
 * memory. Opening and name checks work on a copy of the list, so they hold no lock while they
 * touch files. Two locks divide the work: one puts allows in order, the other guards the list
 * itself.
 */
#include "bridge/asset_scope.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix_desktop_lib::bridge {
namespace {

namespace fs = std::filesystem;

// The existing part resolved, the rest kept as written; a link made later where the rest is
// only makes files resolve elsewhere, and so be refused.
pellix_core::Result<fs::path> canonical_root(const fs::path& root)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(root, error);
    if (error)
        return std::unexpected(pellix_core::IoError(error));
    std::string text = resolved.string();
    // holds expects a slash right after the root's text, so trailing ones are cut; the size check
    // keeps "/" itself.
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return fs::path(text);
}

// Whether `root` is `folder` or lies above it, by whole components.
bool holds(const fs::path& root, const fs::path& folder)
{
    const std::string root_text = root.string();
    const std::string folder_text = folder.string();
    if (root_text == "/" || root_text == folder_text)
        return true;
    // "/home" holds "/home/me", but "/ho" does not, as the next character is "m". Equal texts
    // returned above, so the index lies inside the folder's text.
    return folder_text.starts_with(root_text) && folder_text[root_text.size()] == '/';
}

std::string fmt_root(std::string_view what, const fs::path& root) { return std::string(what) + ": " + root.string(); }

// Writes beside the target and renames over it, so a reader opening the target finds the old list
// or the new one, not half of one.
pellix_core::Result<void> write_private_file(const fs::path& target, std::string_view content)
{
    const fs::path temporary = fs::path(target.string() + ".tmp");
    // O_NOFOLLOW makes the open fail if a link stands at the temporary name, rather than write
    // through it.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    // A file left by an earlier process keeps its mode through O_TRUNC.
    bool written = ::fchmod(descriptor, 0600) == 0;
    for (std::size_t done = 0; written && done < content.size();) {
        const ssize_t count = ::write(descriptor, content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        done += written ? static_cast<std::size_t>(count) : 0;
    }
    // close may change errno, so the write's error is saved first.
    const int write_errno = errno;
    ::close(descriptor);
    if (!written)
        return std::unexpected(pellix_core::IoError(std::error_code(write_errno, std::generic_category())));
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    return {};
}

} // namespace

AssetScope::AssetScope(std::filesystem::path home, std::optional<std::filesystem::path> roots_file)
    : m_roots_file(std::move(roots_file))
{
    auto canonical_home = canonical_root(home);
    // A home that cannot be resolved is still compared, in its tidied written form.
    m_home = canonical_home ? *canonical_home : home.lexically_normal();
}

pellix_core::Result<void> AssetScope::allow(const std::filesystem::path& root, AssetRootKind kind)
{
    if (!root.is_absolute())
        return std::unexpected(pellix_core::CoreError::invalid_input(fmt_root("asset root is not absolute", root)));
    const fs::path resolved = PELLIX_TRY(canonical_root(root));
    // Checked after links are resolved, so a link that leads to the home folder is refused too.
    if (holds(resolved, m_home))
        return std::unexpected(pellix_core::CoreError::permission_denied(fmt_root("asset root is too broad", resolved)));

    // Held from reading the list to replacing it; otherwise two allows at once could start from
    // the same list and one would lose its root.
    std::lock_guard publishing(m_publish_lock);
    std::vector<AssetRoot> roots = this->roots();
    const AssetRoot added{kind, resolved.string()};
    if (std::ranges::find(roots, added) != roots.end())
        return {};
    roots.push_back(added);
    // A failed write returns here, before m_roots changes, so memory does not admit a root the
    // file lacks. Readers are not blocked during the write, since m_lock is taken only afterwards.
    PELLIX_TRY(publish(roots));
    std::unique_lock writing(m_lock);
    m_roots = std::move(roots);
    return {};
}

std::expected<AssetFile, AssetRefusal> AssetScope::open(std::string_view path) const
{
    return open_asset(roots(), path);
}

// Opens nothing, so it can judge a file that does not exist yet.
bool AssetScope::admits(std::string_view path) const
{
    if (!well_formed_asset_path(path))
        return false;
    const std::vector<AssetRoot> current = roots();
    return std::ranges::any_of(current, [path](const AssetRoot& root) { return admitted_by(root, path); });
}

// Returns a copy, so the shared lock ends here and callers keep a list that later allows do not
// change.
std::vector<AssetRoot> AssetScope::roots() const
{
    std::shared_lock reading(m_lock);
    return m_roots;
}

pellix_core::Result<void> AssetScope::publish(const std::vector<AssetRoot>& roots) const
{
    if (!m_roots_file)
        return {};
    return write_private_file(*m_roots_file, write_asset_roots(roots));
}

} // namespace pellix_desktop_lib::bridge
