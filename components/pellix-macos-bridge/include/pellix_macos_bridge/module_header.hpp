#pragma once

// The media module's C header as the back end reads it. The header declares functions named
// pellix_transcribe and pellix_export, and C++ cannot have a function and a namespace of one name
// in one translation unit, so the components of those names could not see it. Here it is read with
// those two declarations renamed; nothing calls them by name (the client's tables take them in
// linked_module.cpp and module_load.cpp, which read the header as it stands). Include this before
// anything else that reads the header: the other order fails to compile.

#ifdef PELLIX_BRIDGE_H
#error "include pellix_macos_bridge/module_header.hpp before the media module's header"
#endif

#define pellix_transcribe pellix_transcribe_module_function
#define pellix_export pellix_export_module_function
#include "PellixBridge.h"
#undef pellix_export
#undef pellix_transcribe
