/*
 * Passes the C arguments by value into a camera cutout job for run_blocking and returns its reply
 * as a C string.
 */
#include "PellixBridge.h"

#include "runtime/run_blocking.hpp"
#include "vision/camera_cutout.hpp"

extern "C" {

char* pellix_camera_cutout(const char* input_path, const char* output_path, pellix_progress_fn callback, void* context)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([=] { return vision::camera_cutout_reply(input_path, output_path, callback, context); });
}

} // extern "C"
