#pragma once

// Cuts a track's audio (16 kHz mono, 16-bit) into pieces the recogniser decodes one utterance at a
// time. Our own energy detector finds the pauses: a piece ends in a pause of at least
// `min_pause`, keeps `padding` of quiet on either side of its speech, and is cut at its quietest
// moment once it would grow past `longest_chunk`. Quiet longer than two paddings is never decoded.
// Decoding whole stretches of silence with the speech would both cost time and, as the recogniser
// normalises features over an utterance, spoil the words said after it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace pellix_bridge::speech {

inline constexpr int speech_sample_rate = 16000;

struct SpeechChunk {
    // The position of the first sample on the track's timeline, in samples at 16 kHz.
    std::int64_t first_sample = 0;
    std::vector<std::int16_t> samples;

    std::int64_t end_sample() const { return first_sample + static_cast<std::int64_t>(samples.size()); }
};

struct ChunkerSettings {
    std::chrono::milliseconds min_pause{300};
    std::chrono::milliseconds padding{150};
    std::chrono::milliseconds longest_chunk{20000};
    // Less speech than this in a piece (a click, a knock) is not worth decoding.
    std::chrono::milliseconds least_speech{80};
    // A frame is speech when it is this much louder than the quietest frame of the last few
    // seconds, and louder than `absolute_floor_db` (decibels below full scale) in any case.
    double margin_db = 12.0;
    double absolute_floor_db = -65.0;
    std::chrono::milliseconds floor_window{3000};
};

class SpeechChunker {
public:
    // `first_sample`: where the first sample fed lies on the track's timeline.
    explicit SpeechChunker(std::int64_t first_sample = 0, ChunkerSettings settings = {});

    // Takes the next samples; every piece they complete is appended to `done`, in time order.
    void feed(std::span<const std::int16_t> samples, std::vector<SpeechChunk>& done);
    // The end of the audio: the open piece, if it holds speech, is appended.
    void finish(std::vector<SpeechChunk>& done);

private:
    void take_frame(std::span<const std::int16_t> frame, std::vector<SpeechChunk>& done);
    double noise_floor(double frame_db);
    void close_piece(std::size_t end_frame, std::vector<SpeechChunk>& done);
    void keep_lead_in();

    ChunkerSettings m_settings;
    std::size_t m_frame_length;
    std::size_t m_pause_frames;
    std::size_t m_padding_frames;
    std::size_t m_longest_frames;
    std::size_t m_least_speech_frames;
    std::size_t m_floor_frames;

    std::vector<std::int16_t> m_partial_frame;
    // The piece being gathered: whole frames from m_first_sample on, their loudness and speech flags.
    std::int64_t m_first_sample;
    std::vector<std::int16_t> m_samples;
    std::vector<double> m_frame_db;
    std::vector<bool> m_frame_speech;
    std::size_t m_speech_frames = 0;
    std::size_t m_quiet_run = 0;
    // Frame index of the sliding minimum, with its loudness, over the last m_floor_frames frames.
    std::deque<std::pair<std::int64_t, double>> m_floor;
    std::int64_t m_frames_seen = 0;
};

} // namespace pellix_bridge::speech
