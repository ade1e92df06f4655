// A library of 10,000 recordings whose transcripts hold 50 MiB of text, as the library benches
// search it, and the query words picked by how many transcripts hold them.
//
// Transcripts are drawn from a synthetic vocabulary with Zipf-distributed word frequencies, as
// natural speech has. "Rare" words are in 0.05 % to 0.5 % of the transcripts (a name, a product,
// a topic), "moderate" ones in 0.5 % to 2 %, "common" ones in 15 % to 30 %. The texts come from a
// fixed seed, so a library filled once can be used again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_storage/library/library.hpp"

namespace pellix_bench {

inline constexpr std::size_t filled_recording_count = 10'000;

struct LibraryFill {
    std::vector<std::string> rare_words;
    std::vector<std::string> moderate_words;
    std::vector<std::string> common_words;
    std::size_t text_bytes = 0;
};

// Where the recordings' bundles are said to lie (nothing is made there).
inline constexpr std::string_view default_bundles_folder = "/home/user/Videos/Pellix";

// Fills `library` with the recordings and their transcripts unless `already_filled`; the words
// are the same either way. Each bundle path is "<bundles_folder>/Recording-<id>.pellix". Aborts
// when the library refuses a row.
LibraryFill fill_library(pellix_storage::library::Library& library, bool already_filled,
    std::string_view bundles_folder = default_bundles_folder);

// Query i of a kind: `terms` words taken in turn from the list, joined by spaces.
std::string query_of(const std::vector<std::string>& words, std::size_t index, std::size_t terms);

} // namespace pellix_bench
