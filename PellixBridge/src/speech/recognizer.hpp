#pragma once

// One PocketSphinx decoder with its model loaded. A decoder is used by one thread at a time;
// decoding in parallel takes one decoder per thread.

#include <memory>
#include <optional>

#include "pellix_core/result.hpp"
#include "speech/recognized_speech.hpp"
#include "speech/speech_chunker.hpp"
#include "speech/speech_models.hpp"

namespace pellix_bridge::speech {

inline constexpr std::string_view model_load_failure = "could not load the speech model";

class Recognizer {
public:
    // Platform "could not load the speech model" when the decoder does not start with it.
    [[nodiscard]] static pellix_core::Result<Recognizer> load(const SpeechModel& model);

    Recognizer(Recognizer&&) noexcept;
    Recognizer& operator=(Recognizer&&) noexcept;
    ~Recognizer();

    // The piece decoded as one utterance, its words placed on the track's timeline; none when it
    // holds no word. Platform error when the decoder refuses the audio.
    [[nodiscard]] pellix_core::Result<std::optional<RecognizedSegment>> recognize(const SpeechChunk& chunk);

private:
    struct Decoder;
    explicit Recognizer(std::unique_ptr<Decoder> decoder);

    std::unique_ptr<Decoder> m_decoder;
};

} // namespace pellix_bridge::speech
