#pragma once

// The asset: scheme of the web views, for fetch() and images: "asset://localhost/<percent-encoded
// absolute path>" answers a file the scope admits, whole (200) or the one byte range asked for
// (206 with Content-Range; 416 past the end). A refused path is answered 403 and a missing file
// 404, with nothing read. "…?audio=N" answers the copy of the movie's audio track N alone
// (audio_track_cache.hpp), 404 when it has no such track. Media elements do not come here: the web process plays asset: through
// its own source element (media_source_environment.hpp).

#include <memory>

namespace pellix_desktop_lib::bridge {

class AssetScope;
class AudioTrackCache;

// Once, on the main thread, before any view; both live as long as the process.
void register_asset_scheme(std::shared_ptr<const AssetScope> scope, std::shared_ptr<const AudioTrackCache> tracks);

} // namespace pellix_desktop_lib::bridge
