#pragma once

// A new file that takes another's place only once it is complete: made under a fresh hidden
// name in the target's folder (".{name}.XXXXXX", mode 0600 until committed), written through
// its descriptor, then moved onto the target in one rename. A reader, or the next
// run after a crash, sees the old file or the new one, never a part of one.
//
// Dropped without a commit, the temporary file is removed; nothing at the target changes.

#include <filesystem>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::commands::frame {

class TemporarySibling {
public:
    // I/O error when the folder refuses a new file.
    [[nodiscard]] static pellix_core::Result<TemporarySibling> create(const std::filesystem::path& target);

    TemporarySibling(TemporarySibling&& other) noexcept;
    TemporarySibling& operator=(TemporarySibling&&) = delete;
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;
    ~TemporarySibling();

    // Open for writing until commit; -1 afterwards.
    int descriptor() const { return m_descriptor; }
    const std::filesystem::path& path() const { return m_path; }

    // Flushes the file to disk, gives it mode 0644 and renames it onto the target, then flushes
    // the folder. On failure the target is as it was and the temporary file is removed.
    [[nodiscard]] pellix_core::Result<void> commit();

private:
    TemporarySibling(std::filesystem::path target, std::filesystem::path path, int descriptor);

    std::filesystem::path m_target;
    std::filesystem::path m_path;
    int m_descriptor = -1;
    bool m_committed = false;
};

} // namespace pellix_desktop_lib::commands::frame
