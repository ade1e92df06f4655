#include "updates/package_download.hpp"

#include <cstdio>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include "updates/block_relay.hpp"

namespace pellix_desktop_lib::updates {

namespace {

using pellix_core::CoreError;
namespace fs = std::filesystem;

// 4 MiB in all: room for the receiving side to run a few milliseconds ahead of the slower of
// the hash and the disk.
constexpr std::size_t relay_block_bytes = 1 << 20;
constexpr std::size_t relay_blocks = 4;

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

pellix_core::Result<fs::path> make_private_folder()
{
    std::string pattern = (fs::temp_directory_path() / "pellix-update-XXXXXX").string();
    // mkdtemp makes the folder 0700.
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(pellix_core::IoError::from_errno());
    return fs::path(pattern);
}

pellix_core::Result<void> write_all(int descriptor, std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return std::unexpected(pellix_core::IoError::from_errno());
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace

DownloadedPackage::DownloadedPackage(fs::path folder)
    : m_folder(std::move(folder))
{
}

DownloadedPackage::DownloadedPackage(DownloadedPackage&& other) noexcept
    : m_folder(std::move(other.m_folder))
{
    other.m_folder.clear();
}

DownloadedPackage::~DownloadedPackage()
{
    if (m_folder.empty())
        return;
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

pellix_core::Result<DownloadedPackage> download_package(
    const Release& release, const MinisignKey& key, const HttpsOptions& options, const DownloadProgress& progress)
{
    auto signature = PELLIX_TRY(read_minisign_signature(release.signature));
    PELLIX_TRY(check_signature_header(key, signature, release.version));
    DownloadedPackage package(PELLIX_TRY(make_private_folder()));
    const FileDescriptor file(::open(package.file().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0)
        return std::unexpected(pellix_core::IoError::from_errno());

    SignedFileCheck check(key, std::move(signature));
    // The hash costs about as much as receiving and decrypting, the writes a quarter of that; both
    // run beside the transfer rather than after each piece of it, so a fast download is bound by
    // the slowest of the three, not by their sum.
    BlockRelay relay(
        {
            [&check](std::span<const std::byte> bytes) -> pellix_core::Result<void> {
                check.update(bytes);
                return {};
            },
            [&file](std::span<const std::byte> bytes) { return write_all(file.get(), bytes); },
        },
        relay_block_bytes, relay_blocks);
    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
    const HttpsReceiver receiver{
        .on_start = [&](std::optional<std::uint64_t> announced) { total = announced; },
        .on_chunk = [&](std::span<const std::byte> chunk) -> pellix_core::Result<void> {
            PELLIX_TRY(relay.push(chunk));
            received += chunk.size();
            if (progress)
                progress(received, total);
            return {};
        },
    };
    PELLIX_TRY(https_get(release.url, options, receiver));
    PELLIX_TRY(relay.finish());
    PELLIX_TRY(check.finish());
    return package;
}

} // namespace pellix_desktop_lib::updates
