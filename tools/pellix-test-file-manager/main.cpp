// pellix-test-file-manager
//
// Starts a private session bus with a stand-in file manager on it (org.freedesktop.FileManager1,
// whose ShowItems only records what it is given), prints the bus's address as its first line on
// stdout, then one line per ShowItems call: the call's URIs as a JSON array. It serves until
// stdin closes or SIGTERM or SIGINT arrives, then takes the bus down.

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include "pellix_testing/file_manager_service.hpp"

namespace {

using namespace std::chrono_literals;

bool stdin_closed()
{
    pollfd watched{STDIN_FILENO, POLLIN, 0};
    if (poll(&watched, 1, 0) <= 0)
        return false;
    if ((watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return true;
    std::array<char, 256> drained{};
    return read(STDIN_FILENO, drained.data(), drained.size()) <= 0;
}

bool stop_signalled(const sigset_t& stop)
{
    const timespec now{};
    return sigtimedwait(&stop, nullptr, &now) > 0;
}

} // namespace

int main()
{
    // Blocked before the bus's threads start, so that they inherit the mask and the signal waits
    // for this loop.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    auto bus = pellix_testing::PrivateSessionBus::start();
    if (!bus) {
        std::fprintf(stderr, "pellix-test-file-manager: %s\n", bus.error().c_str());
        return 1;
    }
    if (auto served = (*bus)->serve_file_manager(); !served) {
        std::fprintf(stderr, "pellix-test-file-manager: %s\n", served.error().c_str());
        return 1;
    }
    std::printf("%s\n", (*bus)->address().c_str());
    std::fflush(stdout);

    std::size_t printed = 0;
    while (!stop_signalled(stop) && !stdin_closed()) {
        const std::vector<std::vector<std::string>> shown = (*bus)->wait_for_shown(printed + 1, 100ms);
        for (; printed < shown.size(); ++printed)
            std::printf("%s\n", nlohmann::json(shown[printed]).dump().c_str());
        std::fflush(stdout);
    }
    return 0;
}
