#pragma once

// The pages compiled into the executable, served at pellix://localhost/<path>. Until the web
// interface is built into it, the table holds one page that says so.

#include <optional>
#include <span>
#include <string_view>

namespace pellix_desktop_lib::shell {

struct Page {
    std::string_view path; // "index.html": no leading slash
    std::string_view content_type; // a bare MIME type: WebKit takes no parameters here
    std::string_view bytes;
};

class PageTable {
public:
    static const PageTable& compiled();
    explicit PageTable(std::span<const Page> pages) : m_pages(pages) {}

    std::optional<Page> find(std::string_view path) const;

private:
    std::span<const Page> m_pages;
};

// The policy every page is sent with.
inline constexpr std::string_view content_security_policy
    = "default-src 'self'; img-src 'self' asset: http://asset.localhost data: blob:; media-src 'self' asset: "
      "http://asset.localhost blob:; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: http://ipc.localhost "
      "ws://localhost:*";

// The content type for a file name's extension; "application/octet-stream" for others. The
// pages are UTF-8 and say so themselves.
std::string_view content_type_of(std::string_view path);

} // namespace pellix_desktop_lib::shell
