#pragma once

// The media module linked into a test program, handed out as the shell's load of it would be.

#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"

inline pellix_core::Result<pellix_macos_bridge::ffi::BridgeApi> linked_module()
{
    return pellix_macos_bridge::ffi::BridgeApi::linked();
}
