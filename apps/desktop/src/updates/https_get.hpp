#pragma once

// GET over HTTPS with libcurl: https only, redirects included (at most 5); the server's
// certificate and name always checked; a connect timeout and a lowest speed; a cap on the bytes
// taken. Blocks the calling thread for the whole transfer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::updates {

struct HttpsOptions {
    // Certificates to trust in place of the system's, for tests.
    std::optional<std::filesystem::path> ca_file{};
    // More than this many bytes fails the transfer.
    std::uint64_t max_bytes = 1 << 20;
    std::chrono::seconds connect_timeout{15};
    // Slower than this for `low_speed_window` fails the transfer.
    long low_speed_bytes_per_second = 1;
    std::chrono::seconds low_speed_window{60};

    static HttpsOptions with_cap(std::uint64_t max_bytes)
    {
        HttpsOptions options;
        options.max_bytes = max_bytes;
        return options;
    }
};

struct HttpsReceiver {
    // Once, before the first chunk (also for an empty body): the announced length, none when the
    // server announced none.
    std::function<void(std::optional<std::uint64_t> total)> on_start{};
    // Each received piece, in order; an error ends the transfer with that error.
    std::function<pellix_core::Result<void>(std::span<const std::byte> chunk)> on_chunk{};
};

// Fails with a platform error carrying libcurl's text for the transfer ("SSL certificate
// problem: …", "Protocol \"http\" not supported …"), "the server answered HTTP 404", or a
// receiver's own error; also when the body is longer than announced or than the cap.
[[nodiscard]] pellix_core::Result<void> https_get(std::string_view url, const HttpsOptions& options, const HttpsReceiver& receiver);

// The whole body as text, within the options' cap.
[[nodiscard]] pellix_core::Result<std::string> https_get_text(std::string_view url, const HttpsOptions& options);

} // namespace pellix_desktop_lib::updates
