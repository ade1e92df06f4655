#pragma once

// The web views' side of the pages: the pellix: scheme serving the page table (or, in test
// builds, a folder of test pages), and the policy that keeps every view on our own pages. A view
// may navigate only within pellix://localhost/; new windows and permission requests (camera,
// notifications, geolocation) are refused.

#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace pellix_desktop_lib::shell {

inline constexpr std::string_view page_origin = "pellix://localhost/";

// Registers the scheme on the default web context; once, on the main thread, before any view.
void register_page_scheme();

// A new view under the policy above, which loads nothing yet. `transparent` leaves its
// background undrawn. `label` names the view in log lines.
WebKitWebView* create_page_view(std::string label, bool transparent);

// pellix://localhost/<route>; the route may carry a fragment ("index.html#/capture").
std::string page_address(std::string_view route);

} // namespace pellix_desktop_lib::shell
