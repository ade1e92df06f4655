/*
 * Fetches one URL with libcurl's blocking interface and streams the body to the caller's
 * callbacks. https_get sets the options and runs the transfer, during which libcurl calls
 * write_chunk for each piece; a Transfer on https_get's stack carries the counts and the reason
 * for an early stop. The result is then settled in a fixed order: that reason, libcurl's own
 * error, the HTTP status. https_get_text takes the same path with a receiver that collects the
 * body.
 */
#include "updates/https_get.hpp"

#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace pellix_desktop_lib::updates {

namespace {

using pellix_core::CoreError;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// The global set-up must not run on two threads at once, so call_once makes parallel first
// transfers wait for a single run.
void initialise_curl_once()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    CURL* handle = nullptr;
    const HttpsOptions& options;
    const HttpsReceiver& receiver;
    bool started = false;
    std::optional<std::uint64_t> announced{};
    std::uint64_t received = 0;
    // Why the write callback stopped the transfer, when it did.
    std::optional<CoreError> stopped{};
};

// Called at each chunk, when the headers are already known, and once more after the transfer for a
// body without chunks; the flag keeps on_start to one call. libcurl gives -1 when no length was
// announced, and announced then stays empty.
void start_once(Transfer& transfer)
{
    if (transfer.started)
        return;
    transfer.started = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        transfer.announced = static_cast<std::uint64_t>(length);
    if (transfer.receiver.on_start)
        transfer.receiver.on_start(transfer.announced);
}

std::size_t write_chunk(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    start_once(transfer);
    // Counted before the checks, so the chunk that goes over a limit does not reach on_chunk: with
    // 100 bytes announced, chunks of 60 and 50 make 110 and the second is refused.
    transfer.received += length;
    // A server that sends more than it announced is not sending the file the feed names.
    if (transfer.announced && transfer.received > *transfer.announced) {
        transfer.stopped = CoreError::platform(
            fmt::format("the server sent more than the {} bytes it announced", *transfer.announced));
        // A return value other than length makes libcurl abort with a write error; the real reason
        // waits in stopped.
        return 0;
    }
    if (transfer.received > transfer.options.max_bytes) {
        transfer.stopped = CoreError::platform(fmt::format("the download is larger than {} bytes", transfer.options.max_bytes));
        return 0;
    }
    if (transfer.receiver.on_chunk) {
        auto taken = transfer.receiver.on_chunk(std::span(reinterpret_cast<const std::byte*>(data), length));
        if (!taken) {
            transfer.stopped = std::move(taken).error();
            return 0;
        }
    }
    return length;
}

pellix_core::Result<void> set_up(CURL* handle, std::string_view url, const HttpsOptions& options, char* error_text)
{
    // libcurl needs a terminated string, which a string_view does not promise, and it copies
    // string options, so this local may end with the function. It writes into error_text during
    // the transfer, so that buffer belongs to https_get.
    const std::string address(url);
    const auto set = [](CURLcode code) { return code == CURLE_OK; };
    // The chain stops at the first refused option, so no transfer runs with only part of its
    // limits. FAILONERROR ends a transfer answered with 400 or above. MAXFILESIZE_LARGE refuses an
    // announced length over the cap early; without an announced length the count in write_chunk
    // enforces it.
    const bool ready = set(curl_easy_setopt(handle, CURLOPT_URL, address.c_str())) &&
        set(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text)) &&
        set(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https")) &&
        set(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https")) &&
        set(curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L)) &&
        set(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L)) && set(curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L)) &&
        set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L)) && set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L)) &&
        set(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L)) &&
        set(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()))) &&
        set(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes_per_second)) &&
        set(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_window.count()))) &&
        set(curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes))) &&
        set(curl_easy_setopt(handle, CURLOPT_USERAGENT, "Pellix updater"));
    if (!ready)
        return std::unexpected(CoreError::platform("libcurl refused the transfer's options"));
    if (options.ca_file) {
        const std::string ca = options.ca_file->string();
        if (curl_easy_setopt(handle, CURLOPT_CAINFO, ca.c_str()) != CURLE_OK)
            return std::unexpected(CoreError::platform("libcurl refused the certificate file"));
    }
    return {};
}

} // namespace

pellix_core::Result<void> https_get(std::string_view url, const HttpsOptions& options, const HttpsReceiver& receiver)
{
    initialise_curl_once();
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return std::unexpected(CoreError::platform("libcurl could not start a transfer"));
    char error_text[CURL_ERROR_SIZE] = {};
    PELLIX_TRY(set_up(handle.get(), url, options, error_text));
    Transfer transfer{.handle = handle.get(), .options = options, .receiver = receiver};
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &write_chunk);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &transfer);
    const CURLcode outcome = curl_easy_perform(handle.get());
    // Comes first because after a stop by write_chunk the outcome is only a general write error.
    if (transfer.stopped)
        return std::unexpected(std::move(*transfer.stopped));
    if (outcome != CURLE_OK)
        return std::unexpected(CoreError::platform(error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(outcome)));
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    // FAILONERROR lets codes below 400 through, so an answer such as 204 fails here.
    if (status != 200)
        return std::unexpected(CoreError::platform(fmt::format("the server answered HTTP {}", status)));
    start_once(transfer);
    return {};
}

pellix_core::Result<std::string> https_get_text(std::string_view url, const HttpsOptions& options)
{
    std::string body;
    const HttpsReceiver receiver{.on_start = {}, .on_chunk = [&](std::span<const std::byte> chunk) -> pellix_core::Result<void> {
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return {};
    }};
    // On an error this returns at once and the part already collected in body is dropped.
    PELLIX_TRY(https_get(url, options, receiver));
    return body;
}

} // namespace pellix_desktop_lib::updates
