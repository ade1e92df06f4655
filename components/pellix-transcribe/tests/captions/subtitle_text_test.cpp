/*
 * Checks the SubRip and WebVTT texts made from caption cues, first the timestamps alone, then
 * whole tracks, then the text inside one cue. Each table row holds one input with the expected
 * result in both formats, so a change to shared code shows up in the two side by side. The
 * expected strings are complete files, separators and final line break included.
 */
#include "pellix_transcribe/captions/subtitle_text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellix_transcribe::captions {
namespace {

using pellix_core::domain::transcript::CaptionCue;
using pellix_core::domain::transcript::Speaker;

TEST(CaptionTimestamp, WritesHoursBeyondADayWithTheFormatsSeparator)
{
    // The hours field has at least two digits and grows when needed, as no day or 99-hour limit
    // applies.
    struct Case {
        std::uint32_t milliseconds;
        const char* subrip;
        const char* webvtt;
    };
    // 3'723'004 ms is 3600 + 120 + 3 seconds and 4 ms, hence 01:02:03 and 004. The last row is the
    // largest 32-bit value, 1193 hours, 2 minutes and 47.295 seconds, so the arithmetic must not
    // overflow there.
    const Case cases[] = {
        {0, "00:00:00,000", "00:00:00.000"},
        {3'723'004, "01:02:03,004", "01:02:03.004"},
        {86'400'000, "24:00:00,000", "24:00:00.000"},
        {359'999'999, "99:59:59,999", "99:59:59.999"},
        {360'000'000, "100:00:00,000", "100:00:00.000"},
        {4'294'967'295u, "1193:02:47,295", "1193:02:47.295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        EXPECT_EQ(caption_timestamp(c.milliseconds, TimestampStyle::SubRip), c.subrip);
        EXPECT_EQ(caption_timestamp(c.milliseconds, TimestampStyle::WebVtt), c.webvtt);
    }
}

TEST(SubtitleText, EmptyOneAndTwoCueTracks)
{
    // Without cues SubRip is an empty text, while WebVTT keeps its header line.
    const std::vector<CaptionCue> none;
    EXPECT_EQ(to_srt(none), "");
    EXPECT_EQ(to_vtt(none), "WEBVTT\n");

    std::vector<CaptionCue> cues = {{0, 1500, Speaker::You, "Hello there"}};
    EXPECT_EQ(to_srt(cues), "1\n00:00:00,000 --> 00:00:01,500\nHello there\n");
    EXPECT_EQ(to_vtt(cues), "WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nHello there\n");

    // This cue starts at 1200, before the first ends at 1500: both keep their times. SubRip puts
    // the blank line between entries, WebVTT before each one, so neither text ends with a blank
    // line.
    cues.push_back({1200, 2500, Speaker::Others, "Hi"});
    EXPECT_EQ(to_srt(cues),
        "1\n00:00:00,000 --> 00:00:01,500\nHello there\n"
        "\n"
        "2\n00:00:01,200 --> 00:00:02,500\nHi\n");
    EXPECT_EQ(to_vtt(cues),
        "WEBVTT\n"
        "\n00:00:00.000 --> 00:00:01.500\nHello there\n"
        "\n00:00:01.200 --> 00:00:02.500\nHi\n");
}

// What stands in each format for one cue's text.
TEST(SubtitleText, CueTextsNeverEndTheirEntryAndAreMarkupSafeInWebVtt)
{
    struct Case {
        const char* name;
        std::string text;
        std::string subrip;
        std::string webvtt;
    };
    // A blank line ends an entry in both formats, so runs of line breaks shrink to one. In the
    // escaping row the 39 characters become 53 once escaped, which would be split if wrapping came
    // after escaping.
    const Case cases[] = {
        {"markup characters", "R&D <b> a->b", "R&D <b> a->b", "R&amp;D &lt;b&gt; a-&gt;b"},
        {"an arrow", "x --> y", "x --> y", "x --&gt; y"},
        {"an empty line", "one\n\ntwo", "one\ntwo", "one\ntwo"},
        {"a run of line breaks of every kind", "one\r\n\r\n\rtwo\nthree", "one\ntwo\nthree", "one\ntwo\nthree"},
        {"line breaks at the start and end", "\n\none\n", "one", "one"},
        // wrapped on the text as spoken, not as escaped: 39 characters stay one line in WebVTT too
        {"escaping does not lengthen the line", "Q&A: ask anything <now> about the R&D p", "Q&A: ask anything <now> about the R&D p",
            "Q&amp;A: ask anything &lt;now&gt; about the R&amp;D p"},
        {"wrapped", "The quick brown fox jumps over the lazy dog", "The quick brown fox\njumps over the lazy dog",
            "The quick brown fox\njumps over the lazy dog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CaptionCue> cues = {{0, 1000, Speaker::You, c.text}};
        EXPECT_EQ(to_srt(cues), "1\n00:00:00,000 --> 00:00:01,000\n" + c.subrip + "\n");
        EXPECT_EQ(to_vtt(cues), "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\n" + c.webvtt + "\n");
    }
}

} // namespace
} // namespace pellix_transcribe::captions
