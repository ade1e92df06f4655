#pragma once

// The web views' side of the pages: the pellix: scheme serving the page table (or, in test
// builds, a folder of test pages), and the policy that keeps every view on our own pages. A view
// may navigate only within pellix://localhost/; new windows and permission requests (camera,
// notifications, geolocation) are refused.

#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace pellix_desktop_lib::shell {

inline constexpr std::string_view page_origin = "pellix://localhost/";

struct FoundPage {
    std::string bytes;
    std::string content_type;
    std::string key; // the file served, "/index.html"
};

// The page for the requested `path` (as it came, percent-encoded, with or without its leading
// "/") as the scheme serves it: from the page table (page_table.hpp, where every path ends at
// some page), or in test builds from the test folder when one is set.
std::optional<FoundPage> find_page(std::string_view path);

// The content security policy an HTML page is sent with; none for other files.
std::optional<std::string> policy_of(const FoundPage& page);

// Registers the scheme on the default web context; once, on the main thread, before any view.
void register_page_scheme();

// A new view under the policy above, which loads nothing yet. `transparent` leaves its
// background undrawn. `label` names the view in log lines.
WebKitWebView* create_page_view(std::string label, bool transparent);

// pellix://localhost/<route>; the route may carry a fragment ("index.html#/capture").
std::string page_address(std::string_view route);

} // namespace pellix_desktop_lib::shell
