#pragma once

// The test endpoint of a `pellix` started with "--test-endpoint=<file>", reached from the test's
// process as a page of the main window reaches the back end: the info file it writes names the
// port and the token, and each command is one POST of its JSON arguments.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace pellix_testing {

struct EndpointAnswer {
    // 200 with what the command resolved with, 400 with what it rejected with.
    int status = 0;
    std::string body;
};

class EndpointClient {
public:
    // Waits until the process has written `info_file`, then reads it.
    static std::expected<EndpointClient, std::string> wait_for(
        const std::filesystem::path& info_file, std::chrono::milliseconds bound);

    // POST /ipc/<command> with `arguments` (JSON text); fails only when no answer arrives
    // within `bound`.
    std::expected<EndpointAnswer, std::string> invoke(std::string_view command, std::string_view arguments,
        std::chrono::seconds bound = std::chrono::seconds(30)) const;

private:
    EndpointClient(std::uint16_t port, std::string token)
        : m_port(port)
        , m_token(std::move(token))
    {
    }

    std::uint16_t m_port;
    std::string m_token;
};

} // namespace pellix_testing
