// Speech spans end to end: spoken words in a recording's microphone track, measured by the real
// media module.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_render/service/render_service.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/run_program.hpp"
#include "service_fixture.hpp"

namespace pellix_render::service {
namespace {

using pellix_testing::run_program;

// `word` spoken by espeak-ng, starting `at_seconds` into a 48 kHz mono file.
std::string speak_at(const std::filesystem::path& folder, const std::string& word, const std::string& at_seconds)
{
    const std::string spoken = (folder / (word + "-spoken.wav")).string();
    const auto speak = run_program({"espeak-ng", "-w", spoken, word});
    if (speak.exit_code != 0)
        return "espeak-ng: " + speak.errors;
    const std::string placed = (folder / (word + ".wav")).string();
    const auto pad = run_program({"sox", spoken, "-r", "48000", "-c", "1", placed, "pad", at_seconds});
    return pad.exit_code == 0 ? std::string() : "sox: " + pad.errors;
}

bool covers(const VoiceSpan& span, std::uint32_t from_ms, std::uint32_t to_ms)
{
    return span.start_ms <= from_ms && span.end_ms >= to_ms;
}

class SpokenWords : public testing::ServiceFixture {};

TEST_F(SpokenWords, SpansCoverEachWordAndNotTheSilenceBetween)
{
    const auto& folder = m_folder.path();
    ASSERT_EQ(speak_at(folder, "hello", "1.0"), "");
    ASSERT_EQ(speak_at(folder, "world", "6.0"), "");
    const std::string microphone = (folder / "microphone.wav").string();
    const auto mixed = run_program({"sox", "-m", (folder / "hello.wav").string(), (folder / "world.wav").string(),
        microphone, "pad", "0", "1.5"});
    ASSERT_EQ(mixed.exit_code, 0) << mixed.errors;
    // As a recording holds it: system audio (stereo, here silent) first, then the microphone, both AAC.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "anullsrc=cl=stereo:r=48000", "-i", microphone, "-map",
                  "0:a", "-map", "1:a", "-c:a", "aac", "-shortest", (m_bundle / "recording.mov").string()}),
        "");

    const auto service = RenderService::create(m_library, pellix_macos_bridge::ffi::BridgeApi::linked());
    const auto spans = service->voice_levels(m_id);
    ASSERT_TRUE(spans.has_value()) << spans.error().display();
    std::string listed;
    for (const VoiceSpan& span : **spans)
        listed += std::to_string(span.start_ms) + "-" + std::to_string(span.end_ms) + " ";
    SCOPED_TRACE(listed);

    // "hello" runs from about 1.05 s to 1.5 s, "world" from about 6.05 s to 6.5 s.
    EXPECT_TRUE(std::ranges::any_of(**spans, [](const VoiceSpan& span) { return covers(span, 1'100, 1'500); }));
    EXPECT_TRUE(std::ranges::any_of(**spans, [](const VoiceSpan& span) { return covers(span, 6'100, 6'500); }));
    EXPECT_TRUE(std::ranges::none_of(**spans, [](const VoiceSpan& span) {
        return span.start_ms < 5'900 && span.end_ms > 3'500;
    }));
    EXPECT_TRUE(std::filesystem::exists(levels_file()));
}

} // namespace
} // namespace pellix_render::service
