#pragma once

// Movies with known audio for the analysis tests, made by the ffmpeg command line from lavfi
// sources. Each returns ffmpeg's error text, empty on success.

#include <filesystem>
#include <string>
#include <vector>

namespace pellix_testing {

// Runs `ffmpeg -nostdin -v error -y` with `arguments` after it.
std::string run_ffmpeg(const std::vector<std::string>& arguments);

// 3.05 s QuickTime movie: a small video, a stereo 440 Hz sine of amplitude 0.5 at 48 kHz, and a
// mono track at 16 kHz holding 1 s of digital silence, then a 440 Hz sine of amplitude 0.5; both
// audio tracks 16-bit PCM, in that order (a recording's system audio, then its microphone).
std::string make_system_and_microphone_movie(const std::filesystem::path& movie);

// As above without the mono track: video and the stereo sine only.
std::string make_system_audio_movie(const std::filesystem::path& movie);

// 3 s QuickTime movie as a recording has it: H.264 video, a stereo 440 Hz AAC track (the system
// audio), then a mono 880 Hz AAC track (the microphone).
std::string make_two_tone_movie(const std::filesystem::path& movie);

} // namespace pellix_testing
