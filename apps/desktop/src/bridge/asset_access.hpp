#pragma once

// Which local files a page may read, decided the same way in the UI process (the asset: scheme)
// and in the web process (the media source element), which is why this file depends on nothing
// but the C++ library and POSIX. A root is an absolute, canonical folder; a path is admitted only
// when, once every link in it is resolved, it names a regular file below a root by whole
// components:
// - a recordings root admits files inside its bundles ("<root>/<name>.pellix/…") and its
//   "Exports" folder, nothing else of it;
// - a backgrounds root admits every file below it.
// Nothing is read from a file that is refused.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_desktop_lib::bridge {

enum class AssetRootKind {
    Recordings,
    Backgrounds,
};

struct AssetRoot {
    AssetRootKind kind;
    std::string path; // absolute and canonical, without a trailing "/"
    friend bool operator==(const AssetRoot&, const AssetRoot&) = default;
};

enum class AssetRefusal {
    // Not absolute, or holding NUL, a backslash, an empty, "." or ".." component.
    MalformedPath,
    // Nothing there (or a dangling link).
    Missing,
    // Resolved outside every root, or onto a part of a recordings root that is not admitted.
    OutsideScope,
    // A folder, FIFO, socket or device.
    NotRegularFile,
    // An audio track asked of a movie that has none of that index.
    NoSuchTrack,
    // An audio track that could not be copied out of its movie.
    TrackUnreadable,
};

std::string_view describe(AssetRefusal refusal);

// An open, read-only descriptor of an admitted regular file, closed with the value, with the
// canonical path it was opened by and its size and modification time then.
class AssetFile {
public:
    AssetFile(int descriptor, std::uint64_t size, std::string path = {}, std::int64_t modified_ns = 0);
    AssetFile(AssetFile&& other) noexcept;
    AssetFile& operator=(AssetFile&& other) noexcept;
    AssetFile(const AssetFile&) = delete;
    AssetFile& operator=(const AssetFile&) = delete;
    ~AssetFile();

    int descriptor() const { return m_descriptor; }
    std::uint64_t size() const { return m_size; }
    const std::string& path() const { return m_path; }
    std::int64_t modified_ns() const { return m_modified_ns; }

private:
    int m_descriptor;
    std::uint64_t m_size;
    std::string m_path;
    std::int64_t m_modified_ns;
};

// The lexical rules alone, before anything touches the file system.
bool well_formed_asset_path(std::string_view path);

// Whether the canonical `path` lies where `root` admits files.
bool admitted_by(const AssetRoot& root, std::string_view path);

// Resolves and opens `path` under `roots`. Opening never blocks (a FIFO is refused, not waited
// on); the file is checked to be regular through its open descriptor.
std::expected<AssetFile, AssetRefusal> open_asset(std::span<const AssetRoot> roots, std::string_view path);

// The file path an "asset://localhost/<percent-encoded path>" address names, decoded once; none
// for another scheme or host, or a broken escape. A query or fragment is not part of the path.
std::optional<std::string> asset_path_from_uri(std::string_view uri);

// The query of an asset address ("audio=1" of "…/recording.mov?audio=1"), empty without one.
std::string_view asset_query_of_uri(std::string_view uri);

// The roots as the web process reads them: one "<kind>\t<path>" line each. Reading skips lines
// it does not understand and paths that are not absolute.
std::string write_asset_roots(std::span<const AssetRoot> roots);
std::vector<AssetRoot> read_asset_roots(std::string_view text);

} // namespace pellix_desktop_lib::bridge
