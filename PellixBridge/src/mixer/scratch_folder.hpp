#pragma once

// One export's private folder for the mixer's intermediate files. It is made by mkdtemp (mode
// 0700) in the temporary folder and named "pellix-export-<pid>-XXXXXX", so that what a killed
// process left behind can be told from the folders of running exports and swept by the next one.
// Every file in it is created exclusively as "pellix-<role>-<UUID><extension>" (upper-case UUID).
// The folder and everything in it go with the value, on failure and cancellation alike.
//
// Threads: one export owns its folder; sweeping may run beside other processes' exports.

#include <filesystem>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

class ScratchFolder {
public:
    // In `parent` (the temporary folder: TMPDIR, else /tmp). A parent that is missing or not
    // writable fails with a platform error carrying the system's text.
    [[nodiscard]] static pellix_core::Result<ScratchFolder> create(const std::filesystem::path& parent);
    [[nodiscard]] static pellix_core::Result<ScratchFolder> create();

    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    // Removes the folder with everything in it; a failure cannot be reported here and is ignored.
    ~ScratchFolder();

    const std::filesystem::path& path() const { return m_path; }

    // Creates the empty file "pellix-<role>-<UUID><extension>" (O_CREAT | O_EXCL | O_NOFOLLOW,
    // mode 0600) and gives its path; `extension` includes its dot.
    [[nodiscard]] pellix_core::Result<std::filesystem::path> new_file(std::string_view role, std::string_view extension);

private:
    explicit ScratchFolder(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    std::filesystem::path m_path;
};

// Removes the "pellix-export-<pid>-*" folders in `parent` whose process is no longer running
// (one whose pid was taken again by another process is left for a later sweep). Folders that
// cannot be read or removed are skipped.
void sweep_abandoned_scratch(const std::filesystem::path& parent);

// The temporary folder: TMPDIR when it names an absolute path, else /tmp.
std::filesystem::path temporary_folder();

} // namespace pellix_bridge::mixer
