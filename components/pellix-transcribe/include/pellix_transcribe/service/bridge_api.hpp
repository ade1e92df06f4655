#pragma once

// The bridge client's table of module functions, for code of this component, with the module's
// header read the way module_header.hpp explains. Include this before any header of the bridge
// client: the other order fails to compile.

#include "pellix_macos_bridge/module_header.hpp"

#include "pellix_macos_bridge/ffi.hpp"
