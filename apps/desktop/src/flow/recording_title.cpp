/*
 * Builds a recording's title from the request and a given local time. A usable title in the
 * request wins; otherwise the video source and then the call app decide the wording, with the date
 * after it. Only `local_time_now` reads the clock, so the other functions give the same text for
 * the same input.
 */
#include "flow/recording_title.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace pellix_desktop_lib::flow {
namespace {

using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;

// Matched exactly, including case. Without its entry "us.zoom.xos" would fall to the last-dot rule
// and be called "xos".
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> known_call_apps{{
    {"com.apple.FaceTime", "FaceTime"},
    {"com.tinyspeck.slackmacgap", "Slack"},
    {"us.zoom.xos", "Zoom"},
    {"com.microsoft.teams2", "Teams"},
}};

// Empty text gives false, as the loop never runs.
bool has_visible_character(std::string_view text)
{
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 code_point = 0;
        // Moves `offset` past the whole sequence and sets a negative code point for malformed
        // bytes, which the next test counts as visible.
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, code_point);
        if (code_point < 0 || !u_isUWhiteSpace(code_point))
            return true;
    }
    return false;
}

} // namespace

std::tm local_time_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string title_date(const std::tm& local_time)
{
    std::array<char, 64> buffer{};
    // Returns 0 when the text does not fit, which would give an empty string; with a four-digit
    // year it needs 19 characters, well within the buffer.
    const std::size_t written = std::strftime(buffer.data(), buffer.size(), "%Y-%m-%d at %H.%M", &local_time);
    return std::string(buffer.data(), written);
}

std::string call_app_name(std::string_view bundle_id)
{
    for (const auto& [known_id, name] : known_call_apps) {
        if (bundle_id == known_id)
            return std::string(name);
    }
    const std::size_t last_dot = bundle_id.rfind('.');
    if (last_dot == std::string_view::npos)
        return std::string(bundle_id);
    // "com.example.Talk" gives "Talk". Starting one past the dot is valid even when the dot is
    // last, as substr accepts a start equal to the size.
    return std::string(bundle_id.substr(last_dot + 1));
}

std::string recording_title(const RecordingRequest& request, const std::tm& local_time)
{
    if (request.title && has_visible_character(*request.title))
        return *request.title;
    const std::string date = title_date(local_time);
    // Tested before the call app, so a request with video is titled "Recording …" even when it
    // names one.
    if (!std::holds_alternative<CaptureSource::None>(request.source))
        return fmt::format("Recording {}", date);
    if (!request.audio_app)
        return fmt::format("Call {}", date);
    return fmt::format("{} call {}", call_app_name(*request.audio_app), date);
}

} // namespace pellix_desktop_lib::flow
