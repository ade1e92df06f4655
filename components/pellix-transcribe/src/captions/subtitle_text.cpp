#include "pellix_transcribe/captions/subtitle_text.hpp"

#include <fmt/format.h>

#include "pellix_transcribe/captions/caption_wrap.hpp"

namespace pellix_transcribe::captions {
namespace {

using pellix_core::domain::transcript::CaptionCue;

bool is_line_break(char c)
{
    return c == '\n' || c == '\r';
}

// An empty line inside a cue would end its entry in both formats, and one right after the timing
// line would leave the cue empty and the rest of its text stray.
std::string without_empty_lines(std::string_view text)
{
    std::string lines;
    lines.reserve(text.size());
    bool pending_break = false;
    for (char c : text) {
        if (is_line_break(c)) {
            pending_break = !lines.empty();
            continue;
        }
        if (pending_break)
            lines.push_back('\n');
        pending_break = false;
        lines.push_back(c);
    }
    return lines;
}

// "&", "<" and ">" start markup in a WebVTT cue; as text they must be character references.
std::string escaped_for_webvtt(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped.append("&amp;");
            break;
        case '<':
            escaped.append("&lt;");
            break;
        case '>':
            escaped.append("&gt;");
            break;
        default:
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string subrip_text(const CaptionCue& cue)
{
    return without_empty_lines(wrap_caption_text(cue.text));
}

} // namespace

std::string caption_timestamp(std::uint32_t milliseconds, TimestampStyle style)
{
    return fmt::format("{:02}:{:02}:{:02}{}{:03}", milliseconds / 3'600'000, milliseconds / 60'000 % 60,
        milliseconds / 1000 % 60, style == TimestampStyle::SubRip ? ',' : '.', milliseconds % 1000);
}

std::string to_srt(std::span<const CaptionCue> cues)
{
    std::string text;
    for (std::size_t at = 0; at < cues.size(); ++at) {
        const CaptionCue& cue = cues[at];
        if (at > 0)
            text.push_back('\n');
        text.append(fmt::format("{}\n{} --> {}\n{}\n", at + 1, caption_timestamp(cue.start_ms, TimestampStyle::SubRip),
            caption_timestamp(cue.end_ms, TimestampStyle::SubRip), subrip_text(cue)));
    }
    return text;
}

std::string to_vtt(std::span<const CaptionCue> cues)
{
    std::string text = "WEBVTT\n";
    for (const CaptionCue& cue : cues) {
        text.append(fmt::format("\n{} --> {}\n{}\n", caption_timestamp(cue.start_ms, TimestampStyle::WebVtt),
            caption_timestamp(cue.end_ms, TimestampStyle::WebVtt), escaped_for_webvtt(subrip_text(cue))));
    }
    return text;
}

} // namespace pellix_transcribe::captions
