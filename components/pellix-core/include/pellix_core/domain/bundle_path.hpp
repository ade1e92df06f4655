#pragma once

// Where a recording's `.pellix` bundle folder is, kept as the text it is stored and sent as.
// Records are read by the thousand (the library's list, command replies) and mostly passed on
// unchanged; a std::filesystem::path splits itself into components on the heap, so a path is
// made only where one is used, with `to_path`.

#include <filesystem>
#include <string>
#include <utility>

namespace pellix_core::domain::recording {

class BundlePath {
public:
    BundlePath() = default;
    explicit BundlePath(std::string text)
        : m_text(std::move(text))
    {
    }
    explicit BundlePath(const char* text)
        : m_text(text)
    {
    }
    explicit BundlePath(const std::filesystem::path& path)
        : m_text(path.native())
    {
    }

    // Bytes as the file system takes them; not always UTF-8.
    const std::string& text() const { return m_text; }
    std::filesystem::path to_path() const { return std::filesystem::path(m_text); }

    friend bool operator==(const BundlePath&, const BundlePath&) = default;

private:
    std::string m_text;
};

} // namespace pellix_core::domain::recording
