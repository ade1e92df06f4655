#include "PellixBridge.h"

#include "media/audio_tracks.hpp"
#include "media/mic_levels.hpp"
#include "runtime/run_blocking.hpp"

extern "C" {

char* pellix_audio_tracks(const char* path)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([path] { return media::audio_tracks_reply(path); });
}

char* pellix_mic_levels(const char* path)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([path] { return media::mic_levels_reply(path); });
}

} // extern "C"
