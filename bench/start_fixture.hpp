// The folders a start finds after years of use: a library of 10,000 recordings, their bundle
// folders, and 10 bundles whose recorder was killed, each a 10 s 1280 × 720 movie as the recorder
// writes it (x264, fragmented, AAC). Laid out as the shell's test processes expect under a root:
// the data folder in data/app.pellix.desktop, the recordings in home/Videos/Pellix. Made once
// into a template folder and copied for every start, since a start changes what it recovers.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bench {

inline constexpr int library_recordings = 10'000;
inline constexpr int interrupted_bundles = 10;

inline std::filesystem::path data_folder_of(const std::filesystem::path& root)
{
    return root / "data" / "app.pellix.desktop";
}

inline std::filesystem::path recordings_folder_of(const std::filesystem::path& root)
{
    return root / "home" / "Videos" / "Pellix";
}

// An empty string when the template is in place under `root`, else why not.
inline std::string make_used_folders(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    namespace recording = pellix_core::domain::recording;
    const fs::path done = root / "complete";
    if (fs::exists(done))
        return "";
    fs::remove_all(root);
    fs::create_directories(data_folder_of(root));
    fs::create_directories(recordings_folder_of(root));
    std::fprintf(stderr, "making a library of %d recordings and %d interrupted bundles…\n", library_recordings,
        interrupted_bundles);
    {
        auto library = pellix_storage::library::Library::open(data_folder_of(root));
        if (!library)
            return library.error().display();
        const auto created = *pellix_core::time::UtcTime::parse_rfc3339("2024-01-02T03:04:05Z");
        for (int i = 0; i < library_recordings; ++i) {
            // The saved bundles are there too, each a folder the recovery looks into.
            const fs::path bundle = recordings_folder_of(root) / fmt::format("Saved {:05}.pellix", i);
            fs::create_directory(bundle);
            const recording::RecordingMeta meta{*recording::RecordingId::generate(), fmt::format("Saved {:05}", i),
                recording::RecordingKind::Screen, created, 60'000, recording::BundlePath(bundle)};
            if (auto inserted = library->insert(meta); !inserted)
                return inserted.error().display();
        }
    }
    const fs::path movie = root / "movie.mov";
    const std::string made = pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=10", "-f",
        "lavfi", "-i", "sine=f=440:sample_rate=48000:d=10", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "6M", "-g",
        "60", "-c:a", "aac", "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000",
        movie.string()});
    if (!made.empty())
        return made;
    for (int i = 0; i < interrupted_bundles; ++i) {
        const std::string title = fmt::format("Interrupted {}", i);
        const fs::path bundle = recordings_folder_of(root) / (title + ".pellix");
        fs::create_directories(bundle);
        fs::copy_file(movie, bundle / "recording.mov");
        pellix_capture::recorder::Marker marker;
        marker.recording = {*recording::RecordingId::generate(), title, recording::RecordingKind::Screen,
            *pellix_core::time::UtcTime::parse_rfc3339("2026-01-02T03:04:05Z"), 0, recording::BundlePath(bundle)};
        marker.request.system_audio = true;
        if (auto written = pellix_capture::recorder::write_marker(bundle, marker); !written)
            return written.error().display();
    }
    fs::remove(movie);
    pellix_testing::write_content(done, "");
    return "";
}

// A fresh copy of the template's data and recordings folders under `root`.
inline void copy_used_folders(const std::filesystem::path& made, const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    fs::create_directories(root / "home" / "Videos");
    fs::copy(made / "data", root / "data", fs::copy_options::recursive);
    fs::copy(recordings_folder_of(made), recordings_folder_of(root), fs::copy_options::recursive);
}

} // namespace pellix_bench
