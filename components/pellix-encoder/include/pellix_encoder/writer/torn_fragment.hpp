#pragma once

// The end of a fragmented movie its writer did not live to finish. The writer flushes its output
// in blocks, so a killed recorder leaves the last fragment cut anywhere: a header, the fragment's
// index without its samples, or samples missing. The index still states the whole fragment's
// length, so the movie would claim time it does not hold and fail to decode at its end. Cutting
// the file back to its last whole fragment leaves a movie that plays and decodes to its end.

#include <cstdint>
#include <filesystem>

#include "pellix_core/result.hpp"

namespace pellix_encoder::writer {

// Cuts `movie` back to the end of its last whole fragment when its last one is torn, and answers
// the bytes cut (0 when the movie ends whole). A file whose boxes do not read as a fragmented
// movie is left as it is (0): only what can be told torn is cut. So is one another process or
// file still has open (0): a writer that still runs is not cut under its feet.
[[nodiscard]] pellix_core::Result<std::uintmax_t> cut_torn_fragment(const std::filesystem::path& movie);

} // namespace pellix_encoder::writer
