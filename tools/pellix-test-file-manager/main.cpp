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

volatile std::sig_atomic_t stopping = 0;

extern "C" void on_stop(int)
{
    stopping = 1;
}

} // namespace

int main()
{
    // A handler rather than a blocked mask: the bus's daemon is started from here and would
    // inherit the mask, and then never end on the SIGTERM that takes it down.
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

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
    while (stopping == 0 && !stdin_closed()) {
        const std::vector<std::vector<std::string>> shown = (*bus)->wait_for_shown(printed + 1, 100ms);
        for (; printed < shown.size(); ++printed)
            std::printf("%s\n", nlohmann::json(shown[printed]).dump().c_str());
        std::fflush(stdout);
    }
    return 0;
}
