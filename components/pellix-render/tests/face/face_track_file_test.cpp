// "face-track.json": what the render service writes, and every form it reads back.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_macos_bridge/analysis.hpp"
#include "pellix_render/face/face_track_file.hpp"

namespace pellix_render::face {
namespace {

using pellix_macos_bridge::ffi::FaceSample;

// Writes two samples, compares the exact text, then reads that text back. The size is written but
// FacePoint has no place for it, so the round trip keeps only time and place.
TEST(FaceTrackFile, WritesCompactObjectsInTrackerOrderAndReadsThemBack)
{
    // The later time comes first on purpose: a writer or reader that sorted by time would fail
    // here.
    const std::vector<FaceSample> samples{{200, 0.5, 0.4, 0.2}, {0, 0.45, 0.4, 0.25}};
    const std::string text = face_track_text(samples);
    EXPECT_EQ(text, R"([{"t":200.0,"x":0.5,"y":0.4,"size":0.2},{"t":0.0,"x":0.45,"y":0.4,"size":0.25}])");
    EXPECT_EQ(read_face_track_text(text), (std::vector<FacePoint>{{200, 0.5, 0.4}, {0, 0.45, 0.4}}));
    // No samples still give a JSON array. An empty text would not do, since the reader refuses it
    // in the next test.
    EXPECT_EQ(face_track_text({}), "[]");
}

TEST(FaceTrackFile, ReadsObjectsAndTriplesAndRefusesAnythingElse)
{
    struct Case {
        std::string name;
        std::string text;
        // An empty optional means the whole text is refused; an empty vector is a valid track
        // without points. One bad element refuses everything, with no partial list.
        std::optional<std::vector<FacePoint>> points;
    };
    const Case cases[] = {
        {"empty", "[]", std::vector<FacePoint>{}},
        {"mixed, in file order", R"([{"t":200,"x":0.5,"y":0.4,"size":0.2},[0,0.45,0.4]])",
            std::vector<FacePoint>{{200, 0.5, 0.4}, {0, 0.45, 0.4}}},
        {"white space and other keys", " [ { \"size\" : 1 , \"y\" : 0.5 , \"x\" : 0.25, \"t\" : -3, \"z\": [] } ,\n[ 7 , 1e-1 , 0 ] ]\n",
            std::vector<FacePoint>{{-3, 0.25, 0.5}, {7, 0.1, 0}}},
        {"an object without y", R"([{"t":0,"x":0.5}])", std::nullopt},
        {"a triple of two", "[[0,0.5]]", std::nullopt},
        {"a triple of four", "[[0,0.5,0.5,0.1]]", std::nullopt},
        {"a time that is text", R"([{"t":"0","x":0.5,"y":0.5}])", std::nullopt},
        {"a null place", R"([{"t":0,"x":null,"y":0.5}])", std::nullopt},
        {"a null element", "[null]", std::nullopt},
        {"null", "null", std::nullopt},
        {"an object", R"({"t":0,"x":0.5,"y":0.5})", std::nullopt},
        {"cut short", R"([{"t":0,"x":0.5,"y":0.)", std::nullopt},
        {"empty file", "", std::nullopt},
        {"text after the array", "[] []", std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the failing row, as all rows share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_face_track_text(c.text), c.points);
    }
}

} // namespace
} // namespace pellix_render::face
