#include "speech/recognizer.hpp"

#include <mutex>

#include <pocketsphinx.h>
#include <err.h>

namespace pellix_bridge::speech {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

struct ConfigRelease {
    void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};
struct DecoderRelease {
    void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};

void silence_library_log()
{
    // The library writes its log to standard error, and "-logfn" would swap a process-wide file
    // under decoders running on other threads; switching it off once is safe for all of them.
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

} // namespace

struct Recognizer::Decoder {
    std::unique_ptr<cmd_ln_t, ConfigRelease> config;
    std::unique_ptr<ps_decoder_t, DecoderRelease> decoder;
    double frame_rate = 100;
};

Recognizer::Recognizer(std::unique_ptr<Decoder> decoder)
    : m_decoder(std::move(decoder))
{
}

Recognizer::Recognizer(Recognizer&&) noexcept = default;
Recognizer& Recognizer::operator=(Recognizer&&) noexcept = default;
Recognizer::~Recognizer() = default;

Result<Recognizer> Recognizer::load(const SpeechModel& model)
{
    silence_library_log();
    const std::string acoustic = model.acoustic_model.string();
    const std::string language = model.language_model.string();
    const std::string dictionary = model.dictionary.string();
    auto decoder = std::make_unique<Decoder>();
    // Each piece is decoded whole, so the decoder must keep its quiet frames: removing them
    // would move every word after a pause earlier by the quiet removed.
    decoder->config.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.c_str(), "-lm", language.c_str(),
        "-dict", dictionary.c_str(), "-remove_silence", "no", nullptr));
    if (!decoder->config)
        return std::unexpected(CoreError::platform(std::string(model_load_failure)));
    // ps_init takes its own reference to the configuration.
    decoder->decoder.reset(ps_init(decoder->config.get()));
    if (!decoder->decoder)
        return std::unexpected(CoreError::platform(std::string(model_load_failure)));
    const long frame_rate = cmd_ln_int32_r(ps_get_config(decoder->decoder.get()), "-frate");
    if (frame_rate > 0)
        decoder->frame_rate = static_cast<double>(frame_rate);
    return Recognizer(std::move(decoder));
}

Result<std::optional<RecognizedSegment>> Recognizer::recognize(const SpeechChunk& chunk)
{
    ps_decoder_t* decoder = m_decoder->decoder.get();
    if (ps_start_utt(decoder) < 0)
        return std::unexpected(CoreError::platform("the recogniser could not start an utterance"));
    const int processed = ps_process_raw(decoder, chunk.samples.data(), chunk.samples.size(), FALSE, TRUE);
    if (ps_end_utt(decoder) < 0 || processed < 0)
        return std::unexpected(CoreError::platform("the recogniser could not decode the audio"));

    const double offset = static_cast<double>(chunk.first_sample) / speech_sample_rate;
    const double frame_rate = m_decoder->frame_rate;
    std::vector<RecognizedWord> words;
    for (ps_seg_t* segment = ps_seg_iter(decoder); segment != nullptr; segment = ps_seg_next(segment)) {
        std::optional<std::string> text = spoken_word(ps_seg_word(segment));
        if (!text)
            continue;
        int first_frame = 0;
        int last_frame = 0;
        ps_seg_frames(segment, &first_frame, &last_frame);
        words.push_back(RecognizedWord{offset + first_frame / frame_rate, offset + (last_frame + 1) / frame_rate,
            std::move(*text)});
    }
    return segment_of(std::move(words));
}

} // namespace pellix_bridge::speech
