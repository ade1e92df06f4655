/*
 * Lets C callers start and stop the key monitor, with both calls run through the export guard.
 */
#include "PellixBridge.h"

#include "keys/key_monitor.hpp"
#include "runtime/export_guard.hpp"

extern "C" {

bool pellix_keys_start(pellix_key_fn callback, void* context)
{
    using namespace pellix_bridge;
    return runtime::guard_value_export(false, [=] { return keys::start_key_monitor(callback, context); });
}

void pellix_keys_stop(void)
{
    using namespace pellix_bridge;
    // The 0 only gives the guard a value to return; it is dropped here.
    runtime::guard_value_export(0, [] {
        keys::stop_key_monitor();
        return 0;
    });
}

} // extern "C"
