#pragma once

// The exported file's name in the exports folder, taken before the module writes it.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "pellix_core/domain/export.hpp"
#include "pellix_core/result.hpp"

namespace pellix_export::service {

// The title with "/", ":", "\" (and NUL, which no file name holds) as "-", without white space
// at either end; "Recording" when nothing is left.
std::string export_file_stem(std::string_view title);

std::string_view export_extension(pellix_core::domain::exporting::ExportFormat format);

// The first free "<stem>.<ext>", "<stem> 2.<ext>", "<stem> 3.<ext>", … of the folder, created
// empty and exclusively, so that nothing else takes the name while the export runs and the
// module's rename over it never replaces a file of someone else. Unless kept, the file goes
// again when this goes, and only while it is still that same empty file.
class ReservedOutput {
public:
    // Io naming the path when a candidate can be neither created nor found taken.
    [[nodiscard]] static pellix_core::Result<ReservedOutput> create(const std::filesystem::path& exports_dir,
        std::string_view title, pellix_core::domain::exporting::ExportFormat format);

    ReservedOutput(ReservedOutput&& other) noexcept;
    ReservedOutput& operator=(ReservedOutput&&) = delete;
    ReservedOutput(const ReservedOutput&) = delete;
    ReservedOutput& operator=(const ReservedOutput&) = delete;
    ~ReservedOutput();

    const std::filesystem::path& path() const { return m_path; }

    // The module wrote the file: it stays.
    void keep() { m_kept = true; }

private:
    ReservedOutput(std::filesystem::path path, dev_t device, ino_t inode);

    std::filesystem::path m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_kept = false;
};

} // namespace pellix_export::service
