#pragma once

// What both ways of serving assets to pages (the asset: scheme, the test endpoint's /asset/)
// answer alike: the one byte range a request asks for, and a file's media type by its name.

#include <cstdint>
#include <string_view>

#include "bridge/asset_access.hpp"

namespace pellix_desktop_lib::bridge {

struct ByteRange {
    std::uint64_t first;
    std::uint64_t last; // inclusive
};

enum class RangeAnswer { Whole, Part, Unsatisfiable };

struct RangeRequest {
    RangeAnswer answer;
    ByteRange range; // meaningful for Part only
};

// One range of "bytes=a-b", "bytes=a-" or "bytes=-n" of a file of `size` bytes; several ranges,
// no header or one we cannot read get the whole file, as a server may answer.
RangeRequest read_range(const char* header, std::uint64_t size);

// The status a refused request is answered with: 404 for what is not there (a file, an audio
// track), 500 for a track that could not be copied, 403 for everything else.
unsigned refusal_status(AssetRefusal refusal);

// The answer to a probe of an audio track that is there (audio_track_file.hpp): a transparent
// GIF of one pixel.
inline constexpr unsigned char track_probe_picture[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b,
};

// "video/quicktime" for "….mov" and the like; "application/octet-stream" for names we do not know.
std::string_view asset_media_type(std::string_view path);

} // namespace pellix_desktop_lib::bridge
