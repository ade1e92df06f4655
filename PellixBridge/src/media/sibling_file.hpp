#pragma once

// A file written beside its destination and renamed over it only once it is complete, so that a
// failure never leaves a partial file under the destination's name (and an old file there stays
// until the new one replaces it).

#include <filesystem>

#include "pellix_core/result.hpp"

namespace pellix_bridge::media {

class SiblingFile {
public:
    // Creates an empty ".<name>.partial-XXXXXX" in the destination's folder, exclusively (never
    // an existing file); a folder that is missing or not writable fails with a platform error
    // carrying the system's text.
    [[nodiscard]] static pellix_core::Result<SiblingFile> create(const std::filesystem::path& destination);

    SiblingFile(SiblingFile&& other) noexcept;
    SiblingFile& operator=(SiblingFile&&) = delete;
    // Removes the file unless it was committed.
    ~SiblingFile();

    const std::filesystem::path& path() const { return m_path; }

    // Renames the file over the destination; afterwards nothing is removed.
    [[nodiscard]] pellix_core::Result<void> commit();

private:
    SiblingFile(std::filesystem::path path, std::filesystem::path destination)
        : m_path(std::move(path))
        , m_destination(std::move(destination))
    {
    }

    std::filesystem::path m_path;
    std::filesystem::path m_destination;
    bool m_committed = false;
};

} // namespace pellix_bridge::media
