/*
 * Runs a table of JSON texts through read_transcribe_request and compares the outcome with the
 * request expected, or with no request when a key is missing or mistyped or the text is not a JSON
 * object.
 */
#include "speech/transcribe_request.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pellix_bridge::speech {
namespace {

TEST(TranscribeRequest, ReadsTheThreeKeysAndIgnoresOthers)
{
    // The track number saturates instead of wrapping: 18446744073709551615 is past the signed
    // 64-bit range and reads as 9223372036854775807, where wrapping would give -1, a value the row
    // above shows to be accepted. An empty path is accepted too, since the parser judges types and
    // not contents.
    const std::pair<const char*, std::optional<TranscribeRequest>> cases[] = {
        {R"({"path":"/b/recording.mov","audioTrack":1,"locale":"en-US"})", TranscribeRequest{"/b/recording.mov", 1, "en-US"}},
        {R"({"locale":"en_US","extra":[1],"audioTrack":0,"path":""})", TranscribeRequest{"", 0, "en_US"}},
        {R"({"path":"p","audioTrack":-1,"locale":"fr"})", TranscribeRequest{"p", -1, "fr"}},
        {R"({"path":"p","audioTrack":18446744073709551615,"locale":"fr"})",
            TranscribeRequest{"p", std::numeric_limits<std::int64_t>::max(), "fr"}},
        // The last of repeated keys counts, as the module reads every request.
        {R"({"path":"a","path":"b","audioTrack":2,"locale":"de"})", TranscribeRequest{"b", 2, "de"}},
        {R"({"path":"p","audioTrack":0})", std::nullopt},
        {R"({"audioTrack":0,"locale":"en"})", std::nullopt},
        {R"({"path":"p","locale":"en"})", std::nullopt},
        {R"({"path":"p","audioTrack":1.5,"locale":"en"})", std::nullopt},
        {R"({"path":"p","audioTrack":"0","locale":"en"})", std::nullopt},
        {R"({"path":"p","audioTrack":true,"locale":"en"})", std::nullopt},
        {R"({"path":7,"audioTrack":0,"locale":"en"})", std::nullopt},
        {R"({"path":"p","audioTrack":0,"locale":null})", std::nullopt},
        {R"(["p",0,"en"])", std::nullopt},
        {R"("text")", std::nullopt},
        {"{", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(read_transcribe_request(text), expected) << text;
    // A null pointer gives no request, just as the empty text does, so it has to be caught before
    // anything is parsed.
    EXPECT_EQ(read_transcribe_request(nullptr), std::nullopt);
}

} // namespace
} // namespace pellix_bridge::speech
