#include "PellixBridge.h"

#include <cstdlib>

#include "runtime/export_guard.hpp"
#include "runtime/version.hpp"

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

} // extern "C"
