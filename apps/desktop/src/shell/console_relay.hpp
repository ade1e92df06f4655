#pragma once

// The pages' console in the log: every console.error, console.warn and uncaught error of a view
// becomes a line of target "pellix_desktop_lib::console" (warn for errors and warnings, naming
// the window's label), so that a fault in a page shows in pellix.log and the tests can fail on
// it; a console.timeStamp(text) is a debug line "page mark" with the label and the text. The
// relay script runs in the page before its own scripts, outside its policy.

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace pellix_desktop_lib::shell {

void attach_console_relay(WebKitWebView* view, std::string label);

} // namespace pellix_desktop_lib::shell
