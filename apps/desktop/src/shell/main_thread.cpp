#include "shell/main_thread.hpp"

#include <deque>
#include <mutex>

#include <glib.h>

namespace pellix_desktop_lib::shell {
namespace {

// One GLib source drains the queue, so two posts can never swap places the way two independent
// idle sources of equal priority might after a nested main loop.
struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> work; // guarded by mutex
    bool scheduled = false; // guarded by mutex: a drain is pending on the main context
};

Queue& queue()
{
    static Queue* shared = new Queue; // never destroyed: posts may come while the process exits
    return *shared;
}

gboolean drain(gpointer)
{
    Queue& shared = queue();
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(shared.mutex);
            if (shared.work.empty()) {
                shared.scheduled = false;
                return G_SOURCE_REMOVE;
            }
            next = std::move(shared.work.front());
            shared.work.pop_front();
        }
        next();
    }
}

} // namespace

void post_to_main(std::function<void()> work)
{
    Queue& shared = queue();
    std::lock_guard lock(shared.mutex);
    shared.work.push_back(std::move(work));
    if (shared.scheduled)
        return;
    shared.scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
}

} // namespace pellix_desktop_lib::shell
