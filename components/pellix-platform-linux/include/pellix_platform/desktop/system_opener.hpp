#pragma once

// Opening a file, a folder or a web page with the desktop's default application, as the user's
// file manager would: `xdg-open` from PATH, started with the target as its one argument (never
// through a shell) and not waited for. Its exit is collected by a thread of its own, so no child
// is left a zombie. Revealing a file shows it selected in the file manager's window of its
// folder: the file manager's org.freedesktop.FileManager1.ShowItems on the session bus, or,
// with no file manager there, the folder itself opened as above.
//
// Only absolute paths and https addresses are handed over: anything else (a relative path, an
// option such as "--help", another scheme, control characters) could make xdg-open run something
// the user did not ask for.

#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_platform::desktop {

class SystemOpener {
public:
    // InvalidInput for a target of another form; the I/O error of the start when xdg-open cannot
    // be started (not on PATH, no process left). What xdg-open does afterwards is not awaited.
    [[nodiscard]] pellix_core::Result<void> open(std::string_view target) const;

    // `path` must be absolute (InvalidInput otherwise); it need not exist. ShowItems gets the
    // path's file URI and is not waited for; without a file manager on the bus, open() of the
    // parent folder, with its errors.
    [[nodiscard]] pellix_core::Result<void> reveal(std::string_view path) const;
};

// Whether `target` is an absolute path or an https address without control characters.
bool may_open(std::string_view target);

} // namespace pellix_platform::desktop
