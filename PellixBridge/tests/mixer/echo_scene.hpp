#pragma once

// A call for the echo removal's tests, as mono 48 kHz floats: the far voice (said by espeak-ng)
// comes back through the speakers into the microphone, and a measure of how much of it is left.

#include <cmath>
#include <filesystem>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "mic_audio.hpp"

namespace pellix_bridge::mixer::testing {

inline constexpr std::size_t scene_rate = 48'000;

inline void place(std::vector<float>& track, const std::vector<float>& sound, std::size_t at, float gain = 1.0f)
{
    if (track.size() < at + sound.size())
        track.resize(at + sound.size(), 0.0f);
    for (std::size_t i = 0; i < sound.size(); ++i)
        track[at + i] += gain * sound[i];
}

// A call: the far voice comes back through the speakers into the microphone, at half its level
// and 200 ms late, while the near voice speaks now and then.
struct EchoScene {
    std::vector<float> system;
    std::vector<float> near;
    std::vector<float> microphone;
};

inline EchoScene make_echo_scene(const std::filesystem::path& folder)
{
    EchoScene scene;
    const char* far_lines[] = {
        "Good morning everyone, thank you for joining the call today.",
        "Let us start with the numbers for the last quarter, which look better than expected.",
        "The team shipped three releases and fixed most of the reported problems.",
        "Next week we will talk about the plans for the summer and the new office.",
        "Please send me your questions before Friday so that I can prepare the answers.",
    };
    std::size_t at = 0;
    for (const char* line : far_lines) {
        auto said = spoken(line, "en-us+f3", folder);
        scale_to_peak(said, 0.6f);
        place(scene.system, said, at);
        at += said.size() + scene_rate / 2;
    }
    scene.system.resize(at, 0.0f);
    scene.near.assign(scene.system.size(), 0.0f);
    auto reply = spoken("Yes, that sounds right to me.", "en-us+m3", folder);
    scale_to_peak(reply, 0.4f);
    place(scene.near, reply, 7 * scene_rate);
    place(scene.near, reply, 16 * scene_rate);
    scene.near.resize(scene.system.size());
    scene.microphone = scene.near;
    for (std::size_t i = 9'600; i < scene.microphone.size(); ++i)
        scene.microphone[i] += 0.5f * scene.system[i - 9'600];
    return scene;
}

// Echo return loss enhancement over the 100 ms windows after the first 5 s in which only the echo
// sounds; `out` holds a sample every `stride`.
inline double echo_only_erle(const EchoScene& scene, const std::vector<float>& out, std::size_t stride = 1)
{
    constexpr std::size_t window = scene_rate / 10;
    double before = 0;
    double after = 0;
    for (std::size_t start = 5 * scene_rate; (start + window) * stride <= out.size(); start += window) {
        auto near = std::span<const float>(scene.near).subspan(start, window);
        auto microphone = std::span<const float>(scene.microphone).subspan(start, window);
        if (energy(near) > 0 || energy(microphone) < 1e-4 * window)
            continue;
        before += energy(microphone);
        for (std::size_t i = start; i < start + window; ++i)
            after += double(out[i * stride]) * out[i * stride];
    }
    EXPECT_GT(before, 0);
    return 10 * std::log10(before / after);
}

} // namespace pellix_bridge::mixer::testing
