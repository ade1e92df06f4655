#pragma once

// A stage's intermediate track: mono 48 kHz 32-bit float samples, lossless, in a Matroska file
// that the movie reader opens again. Lossless so that chained stages add no generations of coding
// loss and no encoder delay.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

class MonoWriter {
public:
    // Writes into `file`, which the scratch folder made empty (exclusively, for its owner alone).
    [[nodiscard]] static pellix_core::Result<MonoWriter> create(const std::filesystem::path& file);

    MonoWriter(MonoWriter&&) noexcept;
    MonoWriter& operator=(MonoWriter&&) noexcept;
    ~MonoWriter();

    // Nothing for an empty block; a long one goes into the file a second at a time.
    [[nodiscard]] pellix_core::Result<void> write(std::span<const float> samples);

    // Completes the file; a writer dropped without it leaves an unfinished file, which goes with
    // the scratch folder.
    [[nodiscard]] pellix_core::Result<void> finish();

    std::uint64_t samples_written() const;

private:
    struct State;
    explicit MonoWriter(std::unique_ptr<State> state);

    [[nodiscard]] pellix_core::Result<void> write_packet(std::span<const float> samples);

    std::unique_ptr<State> m_state;
};

} // namespace pellix_bridge::mixer
