// The release server of pellix-update-check-bench in a process of its own, so that serving and
// encrypting the package takes none of the measured process's time or memory: the updater's test
// server (libsoup, HTTPS on 127.0.0.1) serving each file as /<its name>.
//
//   pellix-update-bench-server <certificate.pem> <key.pem> <file>...
//
// Prints its "https://127.0.0.1:<port>" on one line, then serves until its standard input ends.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "update_server.hpp"

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <certificate.pem> <key.pem> <file>...\n", argv[0]);
        return 2;
    }
    auto server = pellix_update_testing::UpdateServer::start(argv[1], argv[2]);
    if (!server) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    for (int index = 3; index < argc; ++index) {
        const std::filesystem::path file = argv[index];
        (*server)->serve("/" + file.filename().string(), {.file = file});
    }
    std::cout << (*server)->url("") << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
