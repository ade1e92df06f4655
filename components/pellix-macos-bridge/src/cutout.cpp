#include "pellix_macos_bridge/cutout.hpp"

#include <string>

namespace pellix_macos_bridge::ffi {

pellix_core::Result<void> camera_cutout(const BridgeApi& api, const std::filesystem::path& input,
    const std::filesystem::path& output, const ProgressFn& on_progress)
{
    const std::string input_text = PELLIX_TRY(path_cstring(input));
    const std::string output_text = PELLIX_TRY(path_cstring(output));
    auto* cut_out = PELLIX_TRY(require(api.camera_cutout, "pellix_camera_cutout"));
    // The closure is borrowed: the module calls it only until pellix_camera_cutout returns.
    const bool reports = static_cast<bool>(on_progress);
    char* reply = cut_out(input_text.c_str(), output_text.c_str(), reports ? &progress_trampoline : nullptr,
        reports ? const_cast<ProgressFn*>(&on_progress) : nullptr);
    PELLIX_TRY(decode_bridge_tree(api, reply));
    return {};
}

} // namespace pellix_macos_bridge::ffi
