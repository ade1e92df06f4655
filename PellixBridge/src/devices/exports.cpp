/*
 * Exposes the device listing, the size query and capture start and stop to C callers, each doing
 * its work inside a guard from the runtime. A successful start replies with the handle that stop
 * takes.
 */
#include "PellixBridge.h"

#include "devices/capture_registry.hpp"
#include "devices/capture_start.hpp"
#include "devices/catalog.hpp"
#include "runtime/export_guard.hpp"

extern "C" {

char* pellix_capture_devices(void)
{
    using namespace pellix_bridge;
    return runtime::guard_reply_export([] { return devices::devices_reply(); });
}

char* pellix_device_dimensions(const char* device_id)
{
    using namespace pellix_bridge;
    return runtime::guard_reply_export([device_id] { return devices::dimensions_reply(device_id); });
}

char* pellix_capture_start(const char* request_json, pellix_sample_fn callback, void* context)
{
    using namespace pellix_bridge;
    return runtime::guard_reply_export([=] {
        // The context pointer is passed on untouched, so what it points to must outlive the last
        // callback.
        return devices::capture_start_reply(request_json, devices::SampleCallback{callback, context});
    });
}

void pellix_capture_stop(intptr_t handle)
{
    using namespace pellix_bridge;
    // The guard works on a value, so a dummy 0 is returned and dropped.
    runtime::guard_value_export(0, [handle] {
        devices::stop_capture(handle);
        return 0;
    });
}

} // extern "C"
