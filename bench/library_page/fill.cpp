// The library page bench's library: the 10,000 recordings of library_filler.hpp in
// "<data folder>/library.sqlite", each bundle a real folder of the recordings folder holding the
// one thumbnail given, hard-linked (so every card reads a file of its own at no cost of space).
// Prints the moderate query words as one JSON line.
//
//   pellix-library-page-fill <data folder> <recordings folder> <thumbnail.jpg>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "library_filler.hpp"

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <data folder> <recordings folder> <thumbnail.jpg>\n", argv[0]);
        return 2;
    }
    const fs::path data = argv[1];
    const fs::path recordings = argv[2];
    const fs::path thumbnail = argv[3];
    fs::create_directories(data);
    fs::create_directories(recordings);
    const bool filled = fs::exists(data / "library.sqlite");
    auto library = pellix_storage::library::Library::open(data);
    if (!library) {
        std::fprintf(stderr, "the library does not open: %s\n", library.error().display().c_str());
        return 1;
    }
    const pellix_bench::LibraryFill fill = pellix_bench::fill_library(*library, filled, recordings.string());
    auto listed = library->list();
    if (!listed) {
        std::fprintf(stderr, "the library does not list: %s\n", listed.error().display().c_str());
        return 1;
    }
    for (const auto& recording : *listed) {
        const fs::path bundle = recording.bundle_path.to_path();
        std::error_code error;
        fs::create_directories(bundle, error);
        fs::create_hard_link(thumbnail, bundle / "thumbnail.jpg", error);
        if (error && error != std::errc::file_exists) {
            std::fprintf(stderr, "%s: %s\n", bundle.c_str(), error.message().c_str());
            return 1;
        }
    }
    std::vector<std::string> quoted;
    for (const auto& word : fill.moderate_words)
        quoted.push_back(fmt::format("\"{}\"", word));
    fmt::print("{{\"recordings\":{},\"moderateWords\":[{}]}}\n", listed->size(), fmt::join(quoted, ","));
    return 0;
}
