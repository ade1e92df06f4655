#pragma once

#include <expected>

#include "pellix_core/error.hpp"

namespace pellix_storage::file {

// Owns one open file descriptor and closes it when it goes. Closing explicitly reports what
// close(2) says, which matters after writing: some file systems report write errors only there.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_descriptor(other.m_descriptor)
    {
        other.m_descriptor = -1;
    }
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return m_descriptor; }
    std::expected<void, pellix_core::IoError> close();

private:
    int m_descriptor;
};

} // namespace pellix_storage::file
