#pragma once

// What both ways of serving assets to pages (the asset: scheme, the test endpoint's /asset/)
// answer alike: the one byte range a request asks for, and a file's media type by its name.

#include <cstdint>
#include <string_view>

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

// "video/quicktime" for "….mov" and the like; "application/octet-stream" for names we do not know.
std::string_view asset_media_type(std::string_view path);

} // namespace pellix_desktop_lib::bridge
