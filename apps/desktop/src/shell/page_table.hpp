#pragma once

// The pages compiled into the executable (embedded_pages.hpp), served at pellix://localhost/<path>
// and by the test endpoint. Files stay compressed until a request decompresses its one.
//
// Finding the file for a requested path: remove one trailing "/", percent-decode, drop the
// leading "/"; an empty path means "index.html". Then the path itself, the path with ".html",
// the path followed by "/index.html", and at last the entry page, each miss logged at debug
// level ("Asset `{}` not found; fallback to …", the requested path in both places). A path
// whose percent-encoding does not decode, or decodes to a NUL, is looked up as it came, so it
// too ends at the entry page. Every request is answered from the table and nothing else.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_pages.hpp"

namespace pellix_desktop_lib::shell {

struct ServedPage {
    std::string key; // the key served, "/index.html"
    std::string_view content_type;
    std::string bytes;
};

class PageTable {
public:
    static const PageTable& compiled();
    // `pages` sorted by key.
    PageTable(std::span<const EmbeddedPage> pages, std::span<const PageScriptSources> sources)
        : m_pages(pages)
        , m_sources(sources)
    {
    }

    // None only when the table holds no entry page, or a file does not decompress.
    std::optional<ServedPage> lookup(std::string_view requested) const;
    // The script sources the page's policy must allow; empty for any page but the HTML ones.
    std::span<const std::string_view> script_sources(std::string_view key) const;

    std::span<const EmbeddedPage> pages() const { return m_pages; }

private:
    const EmbeddedPage* find(std::string_view key) const;

    std::span<const EmbeddedPage> m_pages;
    std::span<const PageScriptSources> m_sources;
};

// "a%20b" → "a b"; none for a malformed escape or an escaped NUL.
std::optional<std::string> percent_decode(std::string_view text);

// The content type for a file name's extension; "application/octet-stream" for others. The
// pages are UTF-8 and say so themselves.
std::string_view content_type_of(std::string_view path);

} // namespace pellix_desktop_lib::shell
