// Recovery at start-up over bundles as a killed recorder leaves them: real markers, movies made by
// ffmpeg from lavfi sources, and a real library file.

#include "pellix_capture/recovery/interrupted_recordings.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_encoder/media/probe.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/decode_check.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/fragmented_movie.hpp"

namespace pellix_capture::recovery {
namespace {

namespace fs = std::filesystem;
namespace log = pellix_core::log;
using pellix_capture::recorder::Marker;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;
using pellix_core::time::UtcTime;
using pellix_storage::library::Library;
using pellix_testing::decoding_errors;
using pellix_testing::file_content;
using pellix_testing::make_fragmented_movie;
using pellix_testing::run_ffmpeg;
using pellix_testing::ScratchFolder;
using pellix_testing::write_content;

// Present while a bundle still waits for recovery; the tests judge each outcome by whether this
// name is gone, still there, or replaced by the one below.
constexpr const char* marker_file = "recording.inprogress.json";
constexpr const char* set_aside_file = "recording.unrecoverable.json";

// A movie with a small video and a tone, `seconds` long.
std::string make_screen_movie(const fs::path& movie, double seconds)
{
    // The same length text, such as "1.500000" for 1.5, goes to both sources, so picture and tone
    // end together.
    const std::string d = std::to_string(seconds);
    return run_ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=10:d=" + d, "-f", "lavfi", "-i",
        "sine=f=440:sample_rate=48000:d=" + d, "-c:v", "mpeg4", "-c:a", "aac", "-shortest", movie.string()});
}

// Sound only, exactly `ms` long (48 kHz PCM: whole samples in every millisecond).
std::string make_audio_movie(const fs::path& movie, int ms)
{
    // Dividing by 1000.0 keeps the fraction: 499 gives "0.499000", where integer division would
    // give 0. PCM at 48 samples per millisecond then makes 499 ms exactly 23952 samples, which the
    // cases on either side of the 500 ms limit rely on.
    return run_ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", std::to_string(ms / 1000.0), "-c:a",
        "pcm_s16le", movie.string()});
}

std::string make_camera_movie(const fs::path& movie)
{
    return run_ffmpeg({"-f", "lavfi", "-i", "color=c=green:s=64x48:r=10:d=1", "-c:v", "mpeg4", movie.string()});
}

// `movie` as a killed writer leaves it: cut a little way into its last fragment's samples.
std::string tear(const fs::path& movie)
{
    const std::string bytes = file_content(movie);
    // The last match is the type field of the final sample box. The box's size field lies just
    // before it and stays in the file, so it still announces more data than is left.
    const std::size_t samples = bytes.rfind("mdat");
    // A text returned here fails the caller's check that preparation gave an empty string, so a
    // movie without fragments cannot pass as a torn one.
    if (samples == std::string::npos)
        return "no fragment in " + movie.string();
    // Keeps 100 bytes counted from the type field: its 4 letters and 96 bytes of samples. Whatever
    // followed the last fragment goes too.
    write_content(movie, std::string_view(bytes).substr(0, samples + 100));
    return "";
}

// Builds the marker in memory only and creates no folder, so a test may pass a path other than the
// bundle's real one. The id is dereferenced unchecked and must therefore parse. The duration stays
// 0, which means a correct length found later must come from somewhere else.
Marker marker_for(std::string_view id, std::string title, const fs::path& bundle)
{
    Marker marker;
    marker.recording = {*RecordingId::parse(id), std::move(title), RecordingKind::Screen,
        *UtcTime::parse_rfc3339("2025-03-04T12:00:00Z"), 0, pellix_core::domain::recording::BundlePath(bundle)};
    marker.request.source = CaptureSource::Display{1};
    // These two choices come back in the expected manifest, where systemAudio is true and
    // microphone is false.
    marker.request.system_audio = true;
    marker.request.microphone = false;
    return marker;
}

nlohmann::json read_json(const fs::path& path)
{
    // With exceptions turned off, malformed text gives a discarded value here instead of a throw.
    return nlohmann::json::parse(file_content(path), nullptr, false);
}

// Gives each test its own data folder with an open library and an empty Recordings folder, and
// captures the log from construction on. Tests add bundles, call recover() as a start-up would,
// then compare titles, rows, files and log records. Calling recover() twice in one test stands for
// two starts over the same data.
class RecoveryTest : public ::testing::Test {
protected:
    RecoveryTest()
    {
        log::set_filter("info,pellix=debug");
        fs::create_directories(recordings());
        auto opened = Library::open(m_data.path());
        // A fatal ASSERT cannot be used in a constructor, because it returns from the function it
        // stands in.
        EXPECT_TRUE(opened.has_value()) << opened.error().display();
        m_library = std::make_unique<Library>(std::move(*opened));
    }

    fs::path recordings() const { return m_data / "Recordings"; }
    Library& library() { return *m_library; }

    // A bundle folder with a marker for a recording titled `title`.
    fs::path add_bundle(const std::string& folder, std::string_view id, const std::string& title)
    {
        // The folder name is used as given, with no extension added, since the name itself decides
        // whether recovery looks inside.
        const fs::path bundle = recordings() / folder;
        fs::create_directories(bundle);
        EXPECT_TRUE(recorder::write_marker(bundle, marker_for(id, title, bundle)).has_value());
        return bundle;
    }

    // The result holds the titles of recordings that gained a library row in this run; a bundle
    // that merely loses its marker adds none.
    std::vector<std::string> recover() { return recover_interrupted_recordings(recordings(), library()); }

    // What recovery logged since the test began, as "message" or "message err=…".
    std::vector<log::CaptureSink::Captured> logged() const
    {
        // Keeps only records under recovery's own target, so that messages from other components
        // cannot upset the exact comparisons.
        std::vector<log::CaptureSink::Captured> ours;
        for (auto& record : m_capture->records())
            if (record.target == log_target)
                ours.push_back(record);
        return ours;
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto& record : logged())
            texts.push_back(record.message);
        return texts;
    }

private:
    // Members are destroyed in reverse order, so the sink goes first and the library goes before
    // the folder that holds its file.
    ScratchFolder m_data;
    std::unique_ptr<Library> m_library;
    std::shared_ptr<log::CaptureSink> m_capture = std::make_shared<log::CaptureSink>();
    // Must stay below m_capture, which its initializer reads.
    log::ScopedSink m_sink{m_capture};
};

constexpr std::string_view first_id = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
constexpr std::string_view second_id = "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

TEST_F(RecoveryTest, AMissingFolderRecoversNothingAndLogsNothing)
{
    EXPECT_TRUE(recover_interrupted_recordings(recordings() / "absent", library()).empty());
    EXPECT_TRUE(logged().empty());
}

// Removed goes with a finished recovery, Kept with an error that leaves the bundle for another
// try, and SetAside with a bundle whose media cannot be used. Only Removed may come with a row, a
// manifest or a thumbnail.
enum class MarkerEnd { Removed, Kept, SetAside };

// One interrupted bundle each: how it ends on disk, in the library and in the log.
TEST_F(RecoveryTest, AnInterruptedBundleEndsAsItsMarkerAndMediaAllow)
{
    struct Case {
        const char* name;
        // Writes the bundle's files beside the marker; empty on success.
        std::function<std::string(const fs::path& bundle)> prepare;
        MarkerEnd marker;
        // Compared whole and in order, so an extra or missing record fails the case.
        std::vector<std::string> messages;
        // Part of the logged error, when one is logged.
        std::string error_part;
        // Stands for more than the picture: the cases that set it also write cursor, keys and
        // camera files, so it gives the expected value of those tracks too.
        bool screen = false;
    };
    const Case cases[] = {
        // --- recovered ---
        {"video and sound, telemetry and camera",
            [](const fs::path& b) {
                // An empty file is enough for the cursor and keys tracks to be reported as
                // present.
                write_content(b / "cursor.jsonl", "");
                write_content(b / "keys.jsonl", "");
                return make_screen_movie(b / "recording.mov", 1.5) + make_camera_movie(b / "webcam.mov");
            },
            MarkerEnd::Removed, {"recovered interrupted recording"}, "", true},
        {"screen and camera movies torn in their last fragments",
            [](const fs::path& b) {
                write_content(b / "cursor.jsonl", "");
                write_content(b / "keys.jsonl", "");
                // Error texts are joined, so a failure in any step leaves a non-empty result. Both
                // movies are whole before either is torn, and each cut is expected to log its own
                // record.
                std::string errors = make_fragmented_movie(b / "recording.mov");
                errors += make_fragmented_movie(b / "webcam.mov");
                errors += tear(b / "recording.mov");
                return errors + tear(b / "webcam.mov");
            },
            MarkerEnd::Removed,
            {"cut the torn end of a movie", "cut the torn end of a movie", "recovered interrupted recording"}, "", true},
        {"sound only for 2 s: no screen, no thumbnail",
            [](const fs::path& b) { return make_audio_movie(b / "recording.mov", 2000); }, MarkerEnd::Removed,
            {"recovered interrupted recording"}, "", false},
        {"exactly 500 ms is usable", [](const fs::path& b) { return make_audio_movie(b / "recording.mov", 500); },
            MarkerEnd::Removed, {"recovered interrupted recording"}, "", false},
        // --- set aside ---
        {"499 ms is not", [](const fs::path& b) { return make_audio_movie(b / "recording.mov", 499); },
            MarkerEnd::SetAside, {"interrupted recording had no usable media"}, "", false},
        {"no movie", [](const fs::path&) { return std::string(); }, MarkerEnd::SetAside,
            {"interrupted recording had no usable media"}, "", false},
        {"a movie that is not one",
            [](const fs::path& b) {
                // The file exists but cannot be read as media, and is expected to end just like a
                // missing movie.
                write_content(b / "recording.mov", "not a movie");
                return std::string();
            },
            MarkerEnd::SetAside, {"interrupted recording had no usable media"}, "", false},
        // --- left as found, tried again next start ---
        {"a marker that is not JSON",
            [](const fs::path& b) {
                // Replaces the good marker with cut-off JSON. The movie beside it is long enough
                // to recover, so the marker alone can cause the failure.
                write_content(b / marker_file, "{\"recording\":");
                return make_audio_movie(b / "recording.mov", 1000);
            },
            MarkerEnd::Kept, {"could not recover recording"}, "serialization error: ", false},
        {"a marker without its request",
            [](const fs::path& b) {
                auto marker = read_json(b / marker_file);
                // The text stays valid JSON and lacks just one required key, which the logged
                // error has to name.
                marker.erase("request");
                write_content(b / marker_file, marker.dump());
                return make_audio_movie(b / "recording.mov", 1000);
            },
            MarkerEnd::Kept, {"could not recover recording"}, "request", false},
        {"a marker larger than 1 MiB",
            [](const fs::path& b) {
                // 1048577 spaces, one byte over the limit. They are not valid JSON either, so
                // expecting the size error also fixes the order: the size is checked before the
                // text is parsed.
                write_content(b / marker_file, std::string(1024 * 1024 + 1, ' '));
                return make_audio_movie(b / "recording.mov", 1000);
            },
            MarkerEnd::Kept, {"could not recover recording"}, "I/O error: recording.inprogress.json is larger than 1 MiB",
            false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh library because all of them use first_id; a row left by an
        // earlier case would get in the way of the next.
        ScratchFolder data;
        fs::create_directories(data / "Recordings");
        auto library = Library::open(data.path());
        ASSERT_TRUE(library.has_value());
        const fs::path bundle = data / "Recordings" / ("take-" + std::to_string(index++) + ".pellix");
        fs::create_directories(bundle);
        // The marker names a place where the bundle is not, so the later path checks can tell the
        // scanned folder from the recorded one.
        ASSERT_TRUE(recorder::write_marker(bundle, marker_for(first_id, "Take", "/elsewhere/take.pellix")));
        // Runs after write_marker, since some cases overwrite or edit the marker it wrote.
        ASSERT_EQ(c.prepare(bundle), "");
        // Read after preparation, so it holds what recovery will actually find.
        const std::string marker_before = file_content(bundle / marker_file);
        auto capture = std::make_shared<log::CaptureSink>();
        std::vector<std::string> titles;
        {
            // The block limits this sink to the recovery call, which keeps the setup and the
            // checks below out of the capture.
            log::ScopedSink sink(capture);
            titles = recover_interrupted_recordings(data / "Recordings", *library);
        }
        std::vector<std::string> logged;
        std::string error;
        for (const auto& record : capture->records()) {
            if (record.target != log_target)
                continue;
            logged.push_back(record.message);
            error += record.field("err");
            // Every other message, including the one about a cut movie, must name the bundle
            // folder, not the file inside it.
            if (record.message != "recovered interrupted recording") {
                EXPECT_EQ(record.field("path"), bundle.string());
            }
        }
        EXPECT_EQ(logged, c.messages);
        if (!c.error_part.empty()) {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        }
        const auto row = library->get(*RecordingId::parse(first_id));
        // For Removed both names must be absent; the other two outcomes leave exactly one of them.
        EXPECT_EQ(fs::exists(bundle / marker_file), c.marker == MarkerEnd::Kept);
        EXPECT_EQ(fs::exists(bundle / set_aside_file), c.marker == MarkerEnd::SetAside);
        if (c.marker == MarkerEnd::SetAside) {
            EXPECT_EQ(file_content(bundle / set_aside_file), marker_before) << "set aside unchanged";
        }
        // A bundle that was not recovered must show no half-done work: no title, row, manifest or
        // thumbnail.
        if (c.marker != MarkerEnd::Removed) {
            EXPECT_TRUE(titles.empty());
            EXPECT_FALSE(row.has_value());
            EXPECT_FALSE(fs::exists(bundle / "project.json"));
            EXPECT_FALSE(fs::exists(bundle / "thumbnail.jpg"));
            continue;
        }
        EXPECT_EQ(titles, std::vector<std::string>{"Take"});
        ASSERT_TRUE(row.has_value()) << row.error().display();
        // The expected length is measured on the movie as recovery left it, so a torn movie is
        // compared with its shortened length and not with the one it was made with.
        const auto probed = pellix_encoder::media::probe_media(bundle / "recording.mov");
        ASSERT_TRUE(probed.has_value());
        EXPECT_EQ(row->duration_ms, probed->duration_ms);
        // An empty result shows that the cut fell where the remaining movie still decodes to its
        // end.
        EXPECT_EQ(decoding_errors(bundle / "recording.mov"), "");
        if (fs::exists(bundle / "webcam.mov")) {
            EXPECT_EQ(decoding_errors(bundle / "webcam.mov"), "");
        }
        EXPECT_EQ(row->bundle_path.to_path(), bundle) << "the place it was found, not the marker's";
        EXPECT_EQ(row->title, "Take");
        // Relies on the success record being the last one captured, after any records about cut
        // movies.
        EXPECT_EQ(capture->records().back().field("ms"), std::to_string(probed->duration_ms));
        EXPECT_EQ(fs::exists(bundle / "thumbnail.jpg"), c.screen);
        const auto project = read_json(bundle / "project.json");
        // Marks the manifest as rebuilt by recovery, not written by a normal save.
        EXPECT_EQ(project["recovered"], true);
        EXPECT_EQ(project["media"], "recording.mov");
        EXPECT_EQ(project["recording"]["durationMs"], probed->duration_ms);
        EXPECT_EQ(project["recording"]["bundlePath"], bundle.string());
        EXPECT_EQ(project["request"]["systemAudio"], true);
        const bool all = c.screen;
        // For the sound-only cases this leaves systemAudio as the single true track.
        EXPECT_EQ(project["tracks"],
            (nlohmann::json{{"screen", c.screen}, {"systemAudio", true}, {"microphone", false}, {"cursor", all},
                {"webcam", all}, {"keys", all}}));
    }
}

// A marker beside a manifest: the save got as far as the manifest.
TEST_F(RecoveryTest, ASavedBundleLosesItsMarkerAndKeepsOrGainsItsRow)
{
    struct Case {
        const char* name;
        bool row_before;
        // Also gives the expected number of new log records: none when the row exists, one when it
        // has to be added.
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"with its row: only the marker goes, silently", true, {}},
        {"without its row: the row comes from the manifest first", false, {"Saved"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share the fixture's library, so each needs its own id. The index is read here
        // before the next line increments it.
        const std::string id = index == 0 ? std::string(first_id) : std::string(second_id);
        const fs::path bundle = add_bundle("saved-" + std::to_string(index++) + ".pellix", id, "Saved");
        // The manifest carries an outdated path, so a row created from it passes only if recovery
        // puts in the folder where the bundle was found.
        RecordingMeta saved = marker_for(id, "Saved", "/before/the/move.pellix").recording;
        // The bundle has no movie and its marker says 0, so 4321 can reach a new row only through
        // the manifest.
        saved.duration_ms = 4321;
        ASSERT_TRUE(recorder::write_project_file(
            bundle, saved, {}, {.screen = true}, recorder::ManifestOrigin::Recorded));
        if (c.row_before) {
            // A row that already exists must hold the real folder from the start, because the
            // check at the end expects that path in both cases.
            saved.bundle_path = pellix_core::domain::recording::BundlePath(bundle);
            ASSERT_TRUE(library().insert(saved));
        }
        // The fixture's capture covers the whole test, so the second case has to subtract what the
        // first one logged.
        const std::size_t logged_before = logged().size();
        EXPECT_EQ(recover(), c.titles);
        EXPECT_FALSE(fs::exists(bundle / marker_file));
        auto row = library().get(*RecordingId::parse(id));
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->duration_ms, 4321u);
        EXPECT_EQ(row->bundle_path.to_path(), bundle);
        EXPECT_EQ(logged().size() - logged_before, c.titles.size());
    }
}

TEST_F(RecoveryTest, AFailedInsertKeepsTheMarkerAndTheNextStartOnlyRemovesIt)
{
    // Another bundle already holds the id (a copied bundle), so the insert is refused.
    RecordingMeta other = marker_for(first_id, "Original", recordings() / "original.pellix").recording;
    ASSERT_TRUE(library().insert(other));
    const fs::path bundle = add_bundle("copy.pellix", first_id, "Copy");
    // A usable movie leaves the refused insert as the only reason for the failure.
    ASSERT_EQ(make_audio_movie(bundle / "recording.mov", 1000), "");

    EXPECT_TRUE(recover().empty());
    EXPECT_EQ(messages(), std::vector<std::string>{"could not recover recording"});
    EXPECT_NE(logged().front().field("err").find("storage error: "), std::string::npos);
    EXPECT_TRUE(fs::exists(bundle / marker_file));
    // The manifest is written before the row is inserted, so it survives the refusal and changes
    // what the next start sees.
    EXPECT_EQ(read_json(bundle / "project.json")["recovered"], true);

    // The marker now lies beside a manifest and the id has a row, although it belongs to the other
    // bundle. That counts as saved, so the marker goes and no title is returned.
    EXPECT_TRUE(recover().empty());
    EXPECT_FALSE(fs::exists(bundle / marker_file));
    EXPECT_EQ(library().get(other.id)->bundle_path, other.bundle_path) << "the original row is untouched";
    EXPECT_EQ(messages().size(), 1u) << "the second start is silent";
}

TEST_F(RecoveryTest, TwoBundlesAreRecoveredInScanOrder)
{
    const fs::path first = add_bundle("first.pellix", first_id, "First");
    const fs::path second = add_bundle("second.pellix", second_id, "Second");
    ASSERT_EQ(make_audio_movie(first / "recording.mov", 1000), "");
    ASSERT_EQ(make_audio_movie(second / "recording.mov", 1000), "");
    // Directory iteration has no specified order, so the expected order is read from the same
    // folder and not assumed to be alphabetical.
    std::vector<std::string> scan_order;
    for (const auto& entry : fs::directory_iterator(recordings()))
        scan_order.push_back(entry.path().stem() == "first" ? "First" : "Second");

    EXPECT_EQ(recover(), scan_order);
    EXPECT_EQ(messages(), (std::vector<std::string>{"recovered interrupted recording", "recovered interrupted recording"}));
    // Ties the order of the log to the order of the returned titles.
    EXPECT_EQ(logged()[0].field("title"), scan_order[0]);
    EXPECT_EQ(library().list()->size(), 2u);
}

// Only real bundle folders are opened: never a link, whatever it points to, nor other names.
TEST_F(RecoveryTest, OnlyFoldersNamedAsBundlesAreCandidates)
{
    // A separate folder, so that following the link would lead out of Recordings.
    ScratchFolder outside;
    const fs::path target = outside / "linked.pellix";
    fs::create_directories(target);
    ASSERT_TRUE(recorder::write_marker(target, marker_for(first_id, "Linked", target)));
    // With its marker and a usable movie the target could be recovered, so being reached through a
    // link is all that rules it out.
    ASSERT_EQ(make_audio_movie(target / "recording.mov", 1000), "");
    fs::create_directory_symlink(target, recordings() / "linked.pellix");
    // Also complete, but its folder name lacks the .pellix extension.
    const fs::path plain = add_bundle("notes", second_id, "Plain");
    ASSERT_EQ(make_audio_movie(plain / "recording.mov", 1000), "");
    // The reverse case: the right extension on a regular file.
    write_content(recordings() / "stray.pellix", "a file");

    EXPECT_TRUE(recover().empty());
    EXPECT_TRUE(logged().empty());
    // Both markers must survive, which shows that neither bundle was recovered or set aside.
    EXPECT_TRUE(fs::exists(target / marker_file));
    EXPECT_TRUE(fs::exists(plain / marker_file));
    EXPECT_TRUE(library().list()->empty());
}

} // namespace
} // namespace pellix_capture::recovery
