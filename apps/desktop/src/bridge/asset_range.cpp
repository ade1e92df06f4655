/*
 * Turns a Range header and a file size into one of three answers, and maps refusals to HTTP
 * statuses and file names to media types. The functions keep no state and open no file. A Part
 * answer is already clamped to the file, so callers can use both its ends as valid byte positions.
 */
#include "bridge/asset_range.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

namespace pellix_desktop_lib::bridge {
namespace {

// Accepts digits only, over the whole text: "12x" stops early and fails, as do an empty text, a
// sign and a value beyond 64 bits.
std::optional<std::uint64_t> number(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

RangeRequest read_range(const char* header, std::uint64_t size)
{
    constexpr RangeRequest whole{RangeAnswer::Whole, {}};
    constexpr RangeRequest unsatisfiable{RangeAnswer::Unsatisfiable, {}};
    if (header == nullptr)
        return whole;
    std::string_view text(header);
    if (!text.starts_with("bytes=") || text.find(',') != std::string_view::npos)
        return whole;
    text.remove_prefix(6);
    const auto dash = text.find('-');
    if (dash == std::string_view::npos)
        return whole;
    const auto first = number(text.substr(0, dash));
    const auto last = number(text.substr(dash + 1));
    if (!first) {
        if (!last)
            return whole;
        // The last zero bytes, or any tail of an empty file, name no byte; returning here also
        // keeps size - 1 below from wrapping.
        if (*last == 0 || size == 0)
            return unsatisfiable;
        // For 1000 bytes, "bytes=-200" gives 800-999, and "bytes=-5000" is held to 0-999.
        return {RangeAnswer::Part, {size - std::min(*last, size), size - 1}};
    }
    // Only an empty text after the dash means an open end; "bytes=500-400" gets the whole file.
    if (dash + 1 < text.size() && (!last || *last < *first))
        return whole;
    // Covers an empty file too, so size - 1 cannot wrap.
    if (*first >= size)
        return unsatisfiable;
    // "bytes=900-5000" of 1000 bytes becomes 900-999.
    return {RangeAnswer::Part, {*first, last ? std::min(*last, size - 1) : size - 1}};
}

unsigned refusal_status(AssetRefusal refusal)
{
    switch (refusal) {
    case AssetRefusal::Missing:
    case AssetRefusal::NoSuchTrack:
        return 404;
    case AssetRefusal::TrackUnreadable:
        return 500;
    default:
        return 403;
    }
}

std::string_view asset_media_type(std::string_view path)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
        {".mov", "video/quicktime"},
        {".mp4", "video/mp4"},
        {".m4a", "audio/mp4"},
        {".webm", "video/webm"},
        {".wav", "audio/wav"},
        {".gif", "image/gif"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".heic", "image/heic"},
        {".json", "application/json"},
        {".jsonl", "application/jsonl"},
        {".srt", "application/x-subrip"},
        {".vtt", "text/vtt"},
    }};
    for (const auto& [extension, type] : types) {
        if (path.ends_with(extension))
            return type;
    }
    return "application/octet-stream";
}

} // namespace pellix_desktop_lib::bridge
