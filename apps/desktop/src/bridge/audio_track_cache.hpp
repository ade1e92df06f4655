#pragma once

// The copies of single audio tracks that "…/recording.mov?audio=N" answers (see
// audio_track_file.hpp for where they lie): made from the movie at the first request, by a stream
// copy written under a temporary name and renamed, made again once the movie has changed, the
// copies of older versions then removed. The movie is judged by the asset scope first, and the
// copy is written and read only inside the same bundle, which the scope admits too. Safe to use
// from any thread; a request blocks while its copy is made.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "bridge/asset_access.hpp"
#include "pellix_core/result.hpp"

namespace pellix_macos_bridge::ffi {
struct BridgeApi;
}

namespace pellix_desktop_lib::bridge {

class AssetScope;

class AudioTrackCache {
public:
    // Writes track `track` of `movie` alone at `destination` (through a temporary name); false
    // when the movie has no such track.
    using Copier = std::function<pellix_core::Result<bool>(
        const std::filesystem::path& movie, const std::filesystem::path& destination, unsigned track)>;

    AudioTrackCache(std::shared_ptr<const AssetScope> scope, Copier copier);

    // The media module's stream copy through the table `module` answers (the shell's waits for
    // the module's load), the copier of the application.
    using ModuleTable = std::function<pellix_core::Result<pellix_macos_bridge::ffi::BridgeApi>()>;
    static Copier media_module_copier(ModuleTable module);

    // The copy of track `track` of the movie at `path` (absolute, not percent-encoded), opened for
    // reading. The scope's refusals of the movie; NoSuchTrack for a movie without that track;
    // OutsideScope for a file outside a bundle; TrackUnreadable when copying failed.
    std::expected<AssetFile, AssetRefusal> open(std::string_view path, unsigned track) const;

private:
    std::shared_ptr<const AssetScope> m_scope;
    Copier m_copier;
    mutable std::mutex m_making; // one copy made at a time, so a second request finds it made
};

} // namespace pellix_desktop_lib::bridge
