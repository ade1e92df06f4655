// The media module's header as the back end reads it, before anything else reads it.
#include "pellix_macos_bridge/module_header.hpp"

#include "bridge/audio_track_cache.hpp"

#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/asset_scope.hpp"
#include "bridge/audio_track_file.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_macos_bridge/media.hpp"

namespace pellix_desktop_lib::bridge {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib::bridge::assets";

// The bundle's folder of copies, made when missing; refused when something else (a link, a file)
// has its name.
bool ensure_folder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status{};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Removes the copies of the same track made of earlier versions of the movie.
void remove_older_copies(const std::string& folder, std::string_view prefix, std::string_view current)
{
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name.starts_with(prefix) && name != current)
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

} // namespace

AudioTrackCache::AudioTrackCache(std::shared_ptr<const AssetScope> scope, Copier copier)
    : m_scope(std::move(scope))
    , m_copier(std::move(copier))
{
}

AudioTrackCache::Copier AudioTrackCache::media_module_copier(ModuleTable module)
{
    return [module = std::move(module)](const std::filesystem::path& movie, const std::filesystem::path& destination,
               unsigned track) -> pellix_core::Result<bool> {
        const auto api = PELLIX_TRY(module());
        return pellix_macos_bridge::ffi::copy_audio_track(api, movie, destination, static_cast<std::int32_t>(track));
    };
}

std::expected<AssetFile, AssetRefusal> AudioTrackCache::open(std::string_view path, unsigned track) const
{
    auto movie = m_scope->open(path);
    if (!movie)
        return std::unexpected(movie.error());
    const auto folder = audio_track_folder(movie->path());
    const auto copy = audio_track_copy_path(*movie, track);
    if (!folder || !copy || !m_scope->admits(*copy))
        return std::unexpected(AssetRefusal::OutsideScope);
    if (auto made = m_scope->open(*copy); made || made.error() != AssetRefusal::Missing)
        return made;

    std::lock_guard making(m_making);
    if (auto made = m_scope->open(*copy); made || made.error() != AssetRefusal::Missing)
        return made;
    if (!ensure_folder(*folder)) {
        pellix_core::log::warn(log_target, "no folder for audio track copies", {{"path", *folder}});
        return std::unexpected(AssetRefusal::TrackUnreadable);
    }
    const std::string copy_name = copy->substr(folder->size() + 1);
    remove_older_copies(*folder, audio_track_copy_prefix(movie->path(), track), copy_name);
    // Read through the descriptor the scope opened, so the copy is of the very file it admitted.
    const std::filesystem::path source = "/proc/self/fd/" + std::to_string(movie->descriptor());
    auto copied = m_copier(source, *copy, track);
    if (!copied) {
        pellix_core::log::warn(log_target, "audio track not copied",
            {{"path", movie->path()}, {"track", std::to_string(track)}, {"err", copied.error().display()}});
        return std::unexpected(AssetRefusal::TrackUnreadable);
    }
    if (!*copied)
        return std::unexpected(AssetRefusal::NoSuchTrack);
    return m_scope->open(*copy);
}

} // namespace pellix_desktop_lib::bridge
