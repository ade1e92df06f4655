#pragma once

// A release server for the updater's tests: libsoup serving HTTPS on 127.0.0.1 with a
// certificate of the test's own, on a thread of its own. Every path answers what it was last
// given; requests are counted per path.

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pellix_update_testing {

struct Response {
    std::string body{};
    // Served from this file, mapped rather than copied, in place of `body`.
    std::optional<std::filesystem::path> file{};
    // Chunked transfer: the client learns no length.
    bool announce_length = true;
    // Held back, headers and all, until release_stalled().
    bool stall = false;
    // Answers 302 to this address instead.
    std::optional<std::string> redirect{};
};

class UpdateServer {
public:
    // Serves with this certificate and key (PEM files); the failure's text when it cannot.
    static std::expected<std::unique_ptr<UpdateServer>, std::string> start(
        const std::filesystem::path& certificate, const std::filesystem::path& key);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // "https://127.0.0.1:<port><path>".
    std::string url(std::string_view path) const;
    void serve(const std::string& path, Response response);
    int requests(const std::string& path) const;
    // Waits until this many requests of the path have arrived (false after 10 s).
    bool wait_for_requests(const std::string& path, int count) const;
    void release_stalled();

    struct Internals;

private:
    UpdateServer();

    std::unique_ptr<Internals> m_internals;
    std::thread m_thread;
};

} // namespace pellix_update_testing
