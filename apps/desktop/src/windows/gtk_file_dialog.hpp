#pragma once

// The desktop's own file dialog: GtkFileChooserNative (the portal's dialog where there is one,
// GTK's otherwise), shown without a parent window from the main loop. `choose` may be called on
// any thread.

#include "commands/dialogs/file_dialog.hpp"

namespace pellix_desktop_lib::windows {

class GtkFileDialog final : public commands::dialogs::FileDialog {
public:
    void choose(commands::dialogs::FileChoice choice, Chosen chosen) const override;
};

} // namespace pellix_desktop_lib::windows
