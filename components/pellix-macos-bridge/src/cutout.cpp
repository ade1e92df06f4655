#include "pellix_macos_bridge/cutout.hpp"

#include <string>

namespace pellix_macos_bridge::ffi {
namespace {

std::string_view reply_kind(const pellix_core::json::Node& tree)
{
    if (tree.as_array())
        return "a list";
    if (tree.as_string())
        return "a string";
    if (tree.is_null())
        return "null";
    return "a scalar";
}

} // namespace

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
    const pellix_core::json::Node tree = PELLIX_TRY(decode_bridge_tree(api, reply));
    // Any object is a success (its "frames" is not needed), and so is an empty list; a text, a
    // number, a boolean, null or a list with something in it is no answer of the module's.
    if (tree.as_object())
        return {};
    if (const auto* list = tree.as_array(); list && list->empty())
        return {};
    return std::unexpected(pellix_core::CoreError(
        pellix_core::json::JsonError::invalid_type(reply_kind(tree), "an object with the frames written")));
}

} // namespace pellix_macos_bridge::ffi
