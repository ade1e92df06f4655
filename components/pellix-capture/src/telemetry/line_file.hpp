#pragma once

// A telemetry file written a line at a time by one thread (or under its owner's lock). Each line
// is flushed as soon as it is written: a crashed or killed recorder then loses at most the line it
// was writing, never the seconds of lines a full 8 KiB buffer would hold, and a file with pending
// data never outlives the process unflushed. The cost is one write(2) per line, and lines come
// only on changes (at most 120 a second for the pointer, a few for keys).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_capture::telemetry {

class LineFile {
public:
    // Creates the file, or truncates an existing one, with permission bits 0666 less the umask.
    [[nodiscard]] static pellix_core::Result<LineFile> create(const std::filesystem::path& path);

    LineFile(LineFile&& other) noexcept;
    LineFile& operator=(LineFile&&) = delete;
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    // Closes the file when close() was not called; errors are lost then.
    ~LineFile();

    // Appends `line` (which ends in a line feed) and flushes it. A line the file could not take
    // whole is cut off again where possible, so that a full disk leaves no half line for the next
    // one to be glued to.
    [[nodiscard]] pellix_core::Result<void> write_line(std::string_view line);

    // Flushes what is left and closes the file; the first error of the two. Later calls do nothing.
    [[nodiscard]] pellix_core::Result<void> close();

private:
    explicit LineFile(int descriptor);
    pellix_core::Result<void> flush();

    static constexpr std::size_t buffer_size = 8192;

    int m_descriptor = -1;
    std::string m_buffer;
    // Bytes of whole lines in the file: where a failed write is cut back to.
    off_t m_whole_size = 0;
};

} // namespace pellix_capture::telemetry
