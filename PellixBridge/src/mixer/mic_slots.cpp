#include "mixer/mic_slots.hpp"

namespace pellix_bridge::mixer {

MicStages installed_mic_stages()
{
    return MicStages{};
}

} // namespace pellix_bridge::mixer
