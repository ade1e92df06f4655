/*
 * Takes a page's address or path to an open file in fixed steps: decode the address, reject
 * malformed text, resolve links, compare with the roots, open, then check the opened file. The
 * comparison uses the resolved path, because a link below a root may lead out of it. The roots are
 * passed in with each call and can travel between processes as text, written and read by the last
 * two functions. Nothing is kept between calls; an AssetFile owns its descriptor alone.
 */
#include "bridge/asset_access.hpp"

#include <cstdlib>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix_desktop_lib::bridge {
namespace {

constexpr std::string_view bundle_suffix = ".pellix";
constexpr std::string_view exports_folder = "Exports";

// Used for both writing and reading the roots, so the two cannot drift apart.
std::string_view kind_word(AssetRootKind kind) { return kind == AssetRootKind::Recordings ? "recordings" : "backgrounds"; }

// The part of `path` below `root`, empty when `path` is not strictly below it.
std::string_view below(std::string_view root, std::string_view path)
{
    // For the root "/a/rec", "/a/rec/x" gives "x", "/a/recent" fails because an "e" stands where
    // the slash must be, and "/a/rec/" fails because nothing follows. The size is tested before
    // the index, which keeps the access in range.
    if (!path.starts_with(root) || path.size() <= root.size() + 1 || path[root.size()] != '/')
        return {};
    return path.substr(root.size() + 1);
}

std::string canonical_or_empty(std::string_view path)
{
    // realpath needs a closing NUL, which a string_view does not promise.
    const std::string owned(path);
    // With a null buffer realpath allocates the result, to be released with free. Every failure,
    // not only a missing file, ends as an empty string.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(owned.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

} // namespace

std::string_view describe(AssetRefusal refusal)
{
    switch (refusal) {
    case AssetRefusal::MalformedPath:
        return "malformed path";
    case AssetRefusal::Missing:
        return "no such file";
    case AssetRefusal::OutsideScope:
        return "outside the allowed folders";
    case AssetRefusal::NotRegularFile:
        return "not a regular file";
    case AssetRefusal::NoSuchTrack:
        return "no such audio track";
    case AssetRefusal::TrackUnreadable:
        return "the audio track could not be copied";
    }
    // Reached only by a value that is none of the enumerators.
    return "refused";
}

AssetFile::AssetFile(int descriptor, std::uint64_t size, std::string path, std::int64_t modified_ns)
    : m_descriptor(descriptor)
    , m_size(size)
    , m_path(std::move(path))
    , m_modified_ns(modified_ns)
{
}

// The source is left with -1, so that its destructor does not close the descriptor now owned here.
AssetFile::AssetFile(AssetFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_size(other.m_size)
    , m_path(std::move(other.m_path))
    , m_modified_ns(other.m_modified_ns)
{
}

AssetFile& AssetFile::operator=(AssetFile&& other) noexcept
{
    // Assigning a value to itself would otherwise close the descriptor and then keep its number.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_size = other.m_size;
        m_path = std::move(other.m_path);
        m_modified_ns = other.m_modified_ns;
    }
    return *this;
}

AssetFile::~AssetFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool well_formed_asset_path(std::string_view path)
{
    // A NUL would end the path early in the C calls, so the name opened would differ from the name
    // checked.
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos)
        return false;
    std::string_view rest = path.substr(1);
    while (true) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // Only whole components count: "/a/..b" passes, while "/a//b", "/a/" and "/" each hold an
        // empty one and fail.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest.remove_prefix(slash + 1);
    }
}

bool admitted_by(const AssetRoot& root, std::string_view path)
{
    const std::string_view inside = below(root.path, path);
    if (inside.empty())
        return false;
    if (root.kind == AssetRootKind::Backgrounds)
        return true;
    // Only what lies inside a bundle or the Exports folder, never a file beside them.
    const auto slash = inside.find('/');
    // Some name has to follow the first component, so the bundle folder itself is refused.
    if (slash == std::string_view::npos || slash + 1 == inside.size())
        return false;
    const std::string_view first = inside.substr(0, slash);
    // "x.pellix/a.mov" and "Exports/a.mov" are admitted; ".pellix/a.mov" is not, because a bundle
    // needs a name before the suffix.
    return first == exports_folder || (first.size() > bundle_suffix.size() && first.ends_with(bundle_suffix));
}

std::expected<AssetFile, AssetRefusal> open_asset(std::span<const AssetRoot> roots, std::string_view path)
{
    if (!well_formed_asset_path(path))
        return std::unexpected(AssetRefusal::MalformedPath);
    const std::string resolved = canonical_or_empty(path);
    if (resolved.empty())
        return std::unexpected(AssetRefusal::Missing);
    // Stays false when there are no roots, so an empty list admits nothing.
    bool admitted = false;
    for (const AssetRoot& root : roots)
        admitted = admitted || admitted_by(root, resolved);
    if (!admitted)
        return std::unexpected(AssetRefusal::OutsideScope);
    // The resolved path holds no link, so one swapped in since is refused rather than followed.
    const int descriptor = ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return std::unexpected(AssetRefusal::Missing);
    struct stat status{};
    // Asks the descriptor and not the path, so the file checked is the very one that was opened.
    // No AssetFile owns the descriptor yet, hence the close by hand.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::unexpected(AssetRefusal::NotRegularFile);
    }
    return AssetFile(descriptor, static_cast<std::uint64_t>(status.st_size), resolved,
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec);
}

std::optional<std::string> asset_path_from_uri(std::string_view uri)
{
    constexpr std::string_view prefix = "asset://localhost/";
    if (!uri.starts_with(prefix))
        return std::nullopt;
    std::string_view encoded = uri.substr(prefix.size() - 1);
    // Cut before decoding, so an escaped "%3F" stays in the path as a question mark.
    encoded = encoded.substr(0, encoded.find_first_of("?#"));
    std::string path;
    for (std::size_t at = 0; at < encoded.size(); ++at) {
        if (encoded[at] != '%') {
            path += encoded[at];
            continue;
        }
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        // Both digits must be there: an address ending in "%4" gives -1 and is refused.
        const int high = at + 2 < encoded.size() ? hex(encoded[at + 1]) : -1;
        const int low = high >= 0 ? hex(encoded[at + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, the letter A. The result is not scanned again, so "%2541"
        // ends as "%41".
        path += static_cast<char>(high * 16 + low);
        at += 2;
    }
    // An escaped NUL or ".." comes through here; open_asset refuses it.
    return path;
}

std::string_view asset_query_of_uri(std::string_view uri)
{
    const auto mark = uri.find('?');
    if (mark == std::string_view::npos)
        return {};
    const std::string_view query = uri.substr(mark + 1);
    return query.substr(0, query.find('#'));
}

std::string write_asset_roots(std::span<const AssetRoot> roots)
{
    std::string text;
    for (const AssetRoot& root : roots) {
        text += kind_word(root.kind);
        text += '\t';
        text += root.path;
        text += '\n';
    }
    return text;
}

std::vector<AssetRoot> read_asset_roots(std::string_view text)
{
    std::vector<AssetRoot> roots;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, and the text shrinks on each pass, so the
        // loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Splits at the first tab, so later tabs remain part of the path.
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        const std::string_view kind = line.substr(0, tab);
        const std::string_view path = line.substr(tab + 1);
        if (!well_formed_asset_path(path))
            continue;
        if (kind == kind_word(AssetRootKind::Recordings))
            roots.push_back({AssetRootKind::Recordings, std::string(path)});
        else if (kind == kind_word(AssetRootKind::Backgrounds))
            roots.push_back({AssetRootKind::Backgrounds, std::string(path)});
    }
    return roots;
}

} // namespace pellix_desktop_lib::bridge
