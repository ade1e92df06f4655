#pragma once

// The bridge client's table of module functions, for code of this component. The module's C
// header declares a function named pellix_transcribe, and C++ cannot have that function and this
// component's namespace in one translation unit. So the C header is read here, before anything
// else reads it, with that one declaration renamed; nothing here calls it by name (the client's
// table takes its address in its own sources). Include this before any header of the bridge
// client: the other order fails to compile.

#ifdef PELLIX_BRIDGE_H
#error "include pellix_transcribe/service/bridge_api.hpp before the media module's header"
#endif

#define pellix_transcribe pellix_transcribe_module_function
#include "PellixBridge.h"
#undef pellix_transcribe

#include "pellix_macos_bridge/ffi.hpp"
