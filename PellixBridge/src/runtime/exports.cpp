#include "PellixBridge.h"

#include <cstdlib>

#include "permissions/probes.hpp"
#include "runtime/export_guard.hpp"
#include "runtime/version.hpp"
#include "windows/resize_window.hpp"

extern "C" {

void pellix_string_free(char* text)
{
    std::free(text);
}

char* pellix_bridge_version(void)
{
    using namespace pellix_bridge::runtime;
    // The version is plain text, so a failure answers no text rather than an error object.
    return guard_value_export(static_cast<char*>(nullptr), [] { return duplicate_text(bridge_version_text()); });
}

int32_t pellix_permission_status(const char* name)
{
    using namespace pellix_bridge;
    return runtime::guard_value_export(int32_t{-1}, [name] {
        return permissions::permission_code(permissions::current_state(name));
    });
}

int32_t pellix_permission_request(const char* name)
{
    using namespace pellix_bridge;
    // Linux asks the user nothing: the request answers the state as it is.
    return runtime::guard_value_export(int32_t{-1}, [name] {
        return permissions::permission_code(permissions::current_state(name));
    });
}

bool pellix_open_privacy_settings(const char* name)
{
    using namespace pellix_bridge;
    return runtime::guard_value_export(false, [name] { return permissions::open_settings_pane(name); });
}

int32_t pellix_resize_window(uint32_t window_id, double width, double height)
{
    using namespace pellix_bridge;
    return runtime::guard_value_export(int32_t{3}, [=] {
        return windows::resize_code(windows::resize_window(window_id, width, height));
    });
}

} // extern "C"
