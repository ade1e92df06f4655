#include "file/file_descriptor.hpp"

#include <unistd.h>

namespace pellix_storage::file {

FileDescriptor::~FileDescriptor()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::expected<void, pellix_core::IoError> FileDescriptor::close()
{
    int descriptor = m_descriptor;
    m_descriptor = -1;
    // The descriptor is gone even when close fails, so it is never closed twice (not even on EINTR).
    if (::close(descriptor) != 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    return {};
}

} // namespace pellix_storage::file
