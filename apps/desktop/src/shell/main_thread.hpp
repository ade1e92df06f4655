#pragma once

// Work for the GTK main thread, which owns every window. Posts run in the order they were posted,
// from whichever thread, once the main loop reaches them; posting never waits.

#include <functional>

namespace pellix_desktop_lib::shell {

void post_to_main(std::function<void()> work);

} // namespace pellix_desktop_lib::shell
