#pragma once

// The asset: scheme of the web views, for fetch() and images: "asset://localhost/<percent-encoded
// absolute path>" answers a file the scope admits, whole (200) or the one byte range asked for
// (206 with Content-Range; 416 past the end). A refused path is answered 403 and a missing file
// 404, with nothing read. Media elements do not come here: the web process plays asset: through
// its own source element (media_source_environment.hpp).

#include <memory>

namespace pellix_desktop_lib::bridge {

class AssetScope;

// Once, on the main thread, before any view; the scope lives as long as the process.
void register_asset_scheme(std::shared_ptr<const AssetScope> scope);

} // namespace pellix_desktop_lib::bridge
