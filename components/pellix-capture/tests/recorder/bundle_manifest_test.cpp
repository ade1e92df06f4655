// The manifest and the in-progress marker, byte for byte against golden files written by hand, and
// what a bundle holds after each operation.

#include "pellix_capture/recorder/bundle_manifest.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "pellix_core/error.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_capture::recorder {
namespace {

using pellix_core::ErrorKind;
using pellix_core::domain::recording::BundlePath;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::time::UtcTime;
using pellix_testing::file_content;
using pellix_testing::ScratchFolder;

// Each case writes a manifest or marker into its own empty scratch folder through the functions
// under test, then reads the raw bytes back and compares them with a golden file or with the bytes
// from before the step. The metas and requests come from four small builders, so a change to one
// of them also changes what the golden files have to hold. Failure cases check the error kind and
// that the folder stayed empty. This path is relative, so the tests have to run from the directory
// that contains tests/recorder/data.
const std::filesystem::path golden_dir = "tests/recorder/data";

RecordingMeta area_meta()
{
    // The title literal is split before "code" because a \x escape takes in all hex digits that
    // follow it, and the c would have joined \xaf. The id and the time are dereferenced without a
    // check, so both texts have to parse. The half second makes the stored start time carry a
    // fraction.
    return {*RecordingId::parse("3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c"), "Demo \"take\" \\ \xc3\x9cn\xc3\xaf" "code",
        RecordingKind::Screen, *UtcTime::parse_rfc3339("2025-03-04T12:00:00.5Z"), 15'000,
        BundlePath("/videos/Demo-3f2c1a9e.pellix")};
}

RecordingRequest area_request()
{
    RecordingRequest request;
    request.source = CaptureSource::Area{1, 0, 0, 800, 600};
    request.system_audio = true;
    request.title = "Demo";
    request.hide_cursor = true;
    request.camera = "cam-1";
    return request;
}

// The start is a whole second here, unlike the half second in area_meta, so the two golden
// manifests cover both forms of the time. The hour in the title is plain text and need not agree
// with it.
RecordingMeta call_meta()
{
    return {*RecordingId::parse("3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c"), "Discord call 2025-03-04 at 13.00",
        RecordingKind::Call, *UtcTime::parse_rfc3339("2025-03-04T12:00:00Z"), 61'000,
        BundlePath("/videos/Demo-3f2c1a9e.pellix")};
}

// Title and camera stay unset and audio_app is set, the reverse of area_request, so between them
// the two requests cover each of these fields with and without a value.
RecordingRequest call_request()
{
    RecordingRequest request;
    request.source = CaptureSource::None{};
    request.system_audio = true;
    request.microphone = true;
    request.audio_app = "com.hnc.Discord";
    return request;
}

TEST(ProjectFile, BytesMatchTheGoldenFiles)
{
    struct Case {
        const char* name;
        RecordingMeta meta;
        RecordingRequest request;
        TrackFlags tracks;
        ManifestOrigin origin;
        const char* golden;
    };
    const Case cases[] = {
        // escapes in the title, an area source's floats with ".0", no "recovered" key
        {"recorded area", area_meta(), area_request(), {.screen = true, .system_audio = true, .cursor = true},
            ManifestOrigin::Recorded, "project.json"},
        // "recovered" between "recording" and "request"; a source without members; nulls
        {"recovered call", call_meta(), call_request(), {.system_audio = true, .microphone = true},
            ManifestOrigin::Recovered, "project_recovered.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder bundle;
        auto written = write_project_file(bundle.path(), c.meta, c.request, c.tracks, c.origin);
        ASSERT_TRUE(written) << written.error().display();
        EXPECT_EQ(file_content(bundle / "project.json"), file_content(golden_dir / c.golden));
        // A default-constructed directory iterator is the end, so the distance is the number of
        // entries. One entry means that project.json is alone in the bundle.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bundle.path()), {}), 1) << "a temporary file left";
    }
}

TEST(Marker, BytesMatchTheGoldenFileAndReadBack)
{
    ScratchFolder bundle;
    Marker marker{area_meta(), area_request()};
    // A marker is written when a recording starts, before its length is known, so the golden
    // marker holds a duration of 0 instead of the 15'000 of area_meta.
    marker.recording.duration_ms = 0;
    ASSERT_TRUE(write_marker(bundle.path(), marker));
    EXPECT_EQ(file_content(bundle / "recording.inprogress.json"), file_content(golden_dir / "marker.json"));

    auto read = read_marker(bundle.path());
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, marker);
}

TEST(Marker, SetAsideKeepsTheContentUnderTheOtherName)
{
    ScratchFolder bundle;
    ASSERT_TRUE(write_marker(bundle.path(), {call_meta(), call_request()}));
    const std::string before = file_content(bundle / "recording.inprogress.json");

    ASSERT_TRUE(set_marker_aside(bundle.path()));
    EXPECT_FALSE(std::filesystem::exists(bundle / "recording.inprogress.json"));
    EXPECT_EQ(file_content(bundle / "recording.unrecoverable.json"), before);

    // The first call moved the marker away, so a second one finds nothing to move and has to
    // report an Io error instead of success.
    auto again = set_marker_aside(bundle.path());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), ErrorKind::Io);
}

TEST(BundleFiles, RefusedBeforeAnythingIsWritten)
{
    ScratchFolder bundle;
    RecordingMeta meta = area_meta();
    // The JSON forms need the path as text; a path that is not UTF-8 cannot be stored faithfully.
    meta.bundle_path = pellix_core::domain::recording::BundlePath(bundle.path() / "\xff\xfe.pellix");

    auto project = write_project_file(bundle.path(), meta, area_request(), {}, ManifestOrigin::Recorded);
    ASSERT_FALSE(project);
    EXPECT_EQ(project.error().display(), "serialization error: text is not valid UTF-8");
    auto marker = write_marker(bundle.path(), {meta, area_request()});
    ASSERT_FALSE(marker);
    EXPECT_EQ(marker.error().kind(), ErrorKind::Serialization);
    // Checked after both refusals: the text is validated before a file is opened, so neither a
    // half-written file nor a temporary one is left.
    EXPECT_TRUE(std::filesystem::is_empty(bundle.path()));

    // into a bundle that is gone
    auto gone = write_project_file(bundle / "gone.pellix", area_meta(), area_request(), {}, ManifestOrigin::Recorded);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind(), ErrorKind::Io);
}

TEST(Marker, ReadingFailsForAMissingOrForeignFile)
{
    struct Case {
        const char* name;
        std::optional<std::string> content;
        ErrorKind kind;
        std::string display;
    };
    // A missing file gives Io and unusable content gives Serialization, so a caller can tell an
    // absent marker from a damaged one. The second case is valid JSON that lacks the request, the
    // third is not JSON at all.
    const Case cases[] = {
        {"missing", std::nullopt, ErrorKind::Io, ""},
        {"no request", R"({"recording":{}})", ErrorKind::Serialization, ""},
        {"not JSON", "recording", ErrorKind::Serialization, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder bundle;
        if (c.content)
            pellix_testing::write_content(bundle / "recording.inprogress.json", *c.content);
        auto read = read_marker(bundle.path());
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind(), c.kind) << read.error().display();
    }
}

} // namespace
} // namespace pellix_capture::recorder
