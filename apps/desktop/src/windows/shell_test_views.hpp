#pragma once

// The test endpoint's view of the shell's windows (endpoint/test_views.hpp).

#include <memory>

#include "endpoint/test_views.hpp"

namespace pellix_desktop_lib::windows {

class ShellWindows;

// `windows` outlives what is returned.
std::shared_ptr<endpoint::TestViews> shell_test_views(ShellWindows& windows);

} // namespace pellix_desktop_lib::windows
