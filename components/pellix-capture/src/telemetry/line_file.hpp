#pragma once

// A telemetry file written a line at a time by one thread (or under its owner's lock), through a
// buffer of 8 KiB. The owner decides when the buffer goes to the file: the keys log after every
// line (a few a second), the cursor sampler at most 100 ms after a line was added and before it
// waits for a still pointer, so that a crashed recorder loses at most the last 100 ms of pointer
// lines while a moving pointer costs ten writes a second instead of 120.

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
    // Closes the file when close() was not called; what is still buffered is lost then.
    ~LineFile();

    // Adds `line` (which ends in a line feed) to the buffer, flushing first when it would not fit.
    // The error is that flush's; the line is kept either way.
    [[nodiscard]] pellix_core::Result<void> append(std::string_view line);
    // append, then flush.
    [[nodiscard]] pellix_core::Result<void> write_line(std::string_view line);

    // Writes the buffered lines. Lines the file could not take whole are dropped and cut off the
    // file again where possible, so that a full disk leaves no half line for the next one to be
    // glued to.
    [[nodiscard]] pellix_core::Result<void> flush();
    bool has_pending() const { return !m_buffer.empty(); }

    // Whether at least one line reached the file.
    bool wrote_any() const { return m_whole_size > 0; }

    // Flushes what is left and closes the file; the first error of the two. Later calls do nothing.
    [[nodiscard]] pellix_core::Result<void> close();

private:
    explicit LineFile(int descriptor);

    static constexpr std::size_t buffer_size = 8192;

    int m_descriptor = -1;
    std::string m_buffer;
    // Bytes of whole lines in the file: where a failed write is cut back to.
    off_t m_whole_size = 0;
};

} // namespace pellix_capture::telemetry
