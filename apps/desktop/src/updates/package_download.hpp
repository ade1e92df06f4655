#pragma once

// A release's package fetched into a private temporary folder (0700) and checked against its
// Minisign signature as it arrives, so the bytes that are checked are the bytes later unpacked
// and nothing is ever unpacked unchecked.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "pellix_core/result.hpp"
#include "updates/https_get.hpp"
#include "updates/minisign.hpp"
#include "updates/release_feed.hpp"

namespace pellix_desktop_lib::updates {

// The checked package; its folder goes with it.
class DownloadedPackage {
public:
    explicit DownloadedPackage(std::filesystem::path folder);
    DownloadedPackage(DownloadedPackage&& other) noexcept;
    DownloadedPackage& operator=(DownloadedPackage&&) = delete;
    DownloadedPackage(const DownloadedPackage&) = delete;
    ~DownloadedPackage();

    std::filesystem::path file() const { return m_folder / "package"; }

private:
    std::filesystem::path m_folder;
};

// Called on the downloading thread after each chunk: bytes so far and the announced length.
using DownloadProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// The signature's header (key id, trusted comment, version) is checked before the first request;
// the whole file's signature when the last byte has arrived.
[[nodiscard]] pellix_core::Result<DownloadedPackage> download_package(
    const Release& release, const MinisignKey& key, const HttpsOptions& options, const DownloadProgress& progress);

} // namespace pellix_desktop_lib::updates
