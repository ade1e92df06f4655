#include "telemetry/line_file.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace pellix_capture::telemetry {

using pellix_core::IoError;
using pellix_core::Result;

pellix_core::Result<LineFile> LineFile::create(const std::filesystem::path& path)
{
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return std::unexpected(IoError::from_errno());
    return LineFile(descriptor);
}

LineFile::LineFile(int descriptor)
    : m_descriptor(descriptor)
{
    m_buffer.reserve(buffer_size);
}

LineFile::LineFile(LineFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_buffer(std::move(other.m_buffer))
    , m_whole_size(other.m_whole_size)
{
}

LineFile::~LineFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

Result<void> LineFile::append(std::string_view line)
{
    Result<void> flushed;
    if (m_buffer.size() + line.size() > buffer_size)
        flushed = flush();
    m_buffer.append(line);
    return flushed;
}

Result<void> LineFile::write_line(std::string_view line)
{
    auto appended = append(line);
    auto flushed = flush();
    return appended ? flushed : appended;
}

Result<void> LineFile::flush()
{
    if (m_descriptor < 0)
        return std::unexpected(IoError(std::make_error_code(std::errc::bad_file_descriptor)));
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        ssize_t written = ::write(m_descriptor, m_buffer.data() + done, m_buffer.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            IoError error = IoError::from_errno();
            // Nothing to undo when nothing reached the file; a partial line is cut back off.
            if (done > 0 && ::ftruncate(m_descriptor, m_whole_size) == 0)
                ::lseek(m_descriptor, m_whole_size, SEEK_SET);
            m_buffer.clear();
            return std::unexpected(std::move(error));
        }
        done += static_cast<std::size_t>(written);
    }
    m_whole_size += static_cast<off_t>(m_buffer.size());
    m_buffer.clear();
    return {};
}

Result<void> LineFile::close()
{
    if (m_descriptor < 0)
        return {};
    Result<void> flushed = flush();
    int closed = ::close(std::exchange(m_descriptor, -1));
    if (!flushed)
        return flushed;
    if (closed != 0)
        return std::unexpected(IoError::from_errno());
    return {};
}

} // namespace pellix_capture::telemetry
