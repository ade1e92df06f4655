// Start-up recovery of one interrupted bundle (probe, thumbnail, manifest, library row, marker
// gone) next to what the command line would do for the same movie: ffprobe for its duration and
// ffmpeg for a 640-pixel JPEG of the frame at 1 s. The movie is a 60 s 1280x720 30 fps recording
// as the recorder writes it (x264, fragmented, AAC), made once into PELLIX_RECOVERY_BENCH_DIR when
// set, else a temporary folder.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_capture/recovery/interrupted_recordings.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/run_program.hpp"

namespace {

namespace fs = std::filesystem;

// Both benchmarks take their folder from here, so they share one source movie within a run.
fs::path bench_folder()
{
    if (const char* kept = std::getenv("PELLIX_RECOVERY_BENCH_DIR"); kept != nullptr && *kept != '\0') {
        fs::create_directories(kept);
        return kept;
    }
    // Made on the first call only, so later calls return the same folder. mkdtemp replaces the
    // XXXXXX in place, which is why `pattern` holds the real name afterwards; when it fails, /tmp
    // itself is used.
    static const fs::path made = [] {
        std::string pattern = (fs::temp_directory_path() / "pellix-recovery-bench-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp");
    }();
    return made;
}

// A movie already in the folder is reused by name alone: after changing the ffmpeg arguments
// below, empty a kept folder or the old movie is measured.
const fs::path& source_movie()
{
    static const fs::path movie = [] {
        const fs::path path = bench_folder() / "recording.mov";
        if (!fs::exists(path)) {
            // The empty moov goes first and the media follows in fragments of about 1 s (1000000
            // µs), so the movie can be read without a closing index. At 30 fps, 60 frames put a
            // keyframe every 2 s.
            const std::string error = pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=60",
                "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000:d=60", "-c:v", "libx264", "-preset", "veryfast",
                "-b:v", "6M", "-g", "60", "-c:a", "aac", "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
                "-frag_duration", "1000000", path.string()});
            if (!error.empty())
                std::abort();
        }
        return path;
    }();
    return movie;
}

void BM_RecoverOneBundle(benchmark::State& state)
{
    pellix_core::log::set_filter("off");
    const fs::path root = bench_folder() / "run";
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Recovery changes the bundle and the library, so each round starts from an empty tree,
        // rebuilt while the clock is paused.
        fs::remove_all(root);
        fs::create_directories(root / "data");
        const fs::path bundle = root / "Recordings" / ("take-" + std::to_string(round++) + ".pellix");
        fs::create_directories(bundle);
        fs::copy_file(source_movie(), bundle / "recording.mov");
        pellix_capture::recorder::Marker marker;
        marker.recording.id = *pellix_core::domain::recording::RecordingId::generate();
        marker.recording.title = "Take";
        marker.recording.bundle_path = pellix_core::domain::recording::BundlePath(bundle);
        marker.request.system_audio = true;
        (void)pellix_capture::recorder::write_marker(bundle, marker);
        // Destroyed at the end of the loop body, before the next pause, so closing the library is
        // part of the measured time.
        auto library = std::make_unique<pellix_storage::library::Library>(
            std::move(*pellix_storage::library::Library::open(root / "data")));
        state.ResumeTiming();
        const auto titles = pellix_capture::recovery::recover_interrupted_recordings(root / "Recordings", *library);
        // The tree holds a single bundle, so any other number of titles means the round did not
        // measure a recovery.
        if (titles.size() != 1)
            state.SkipWithError("the bundle was not recovered");
    }
}

// CPU seconds of every child reaped so far.
double children_cpu_seconds()
{
    // A running total that leaves out children not yet waited for; callers subtract two readings.
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_FfprobeAndFfmpegThumbnail(benchmark::State& state)
{
    const fs::path output = bench_folder() / "peer-thumbnail.jpg";
    (void)source_movie();
    // Read after the movie exists, so that the ffmpeg run that may have encoded it is not charged
    // to the peer.
    const double cpu_before = children_cpu_seconds();
    for (auto _ : state) {
        const auto probed = pellix_testing::run_program({"ffprobe", "-v", "error", "-show_entries", "format=duration",
            "-of", "default=nw=1:nk=1", source_movie().string()});
        // With -ss before -i, ffmpeg seeks in the input instead of decoding from its start. The
        // scale fits the picture in a 640-pixel square: 1280x720 becomes 640x360.
        const auto thumbnail = pellix_testing::run_program({"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", "1", "-i",
            source_movie().string(), "-frames:v", "1", "-vf", "scale=640:640:force_original_aspect_ratio=decrease",
            output.string()});
        if (probed.exit_code != 0 || thumbnail.exit_code != 0)
            state.SkipWithError("the command line failed");
    }
    // The commands' own CPU time, which the process clock does not see.
    state.counters["child_cpu_ms"] = benchmark::Counter(
        (children_cpu_seconds() - cpu_before) * 1000.0 / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_RecoverOneBundle)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(10);
BENCHMARK(BM_FfprobeAndFfmpegThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
