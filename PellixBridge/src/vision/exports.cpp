/*
 * C entry point that runs face tracking on a movie path through run_blocking.
 */
#include "PellixBridge.h"

#include "runtime/run_blocking.hpp"
#include "vision/face_track.hpp"

extern "C" {

char* pellix_face_track(const char* path)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([path] { return vision::face_track_reply(path); });
}

} // extern "C"
