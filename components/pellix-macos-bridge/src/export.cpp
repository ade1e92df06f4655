/*
 * Hands one export job to the module as text and decodes its reply, passing progress to the
 * caller's closure, whose answer tells the module whether to go on.
 */
#include "pellix_macos_bridge/export.hpp"

#include <tuple>

#include "pellix_core/json/schema.hpp"

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::ExportReply> {
    static constexpr TypeInfo info{"ExportReply", "pellix_macos_bridge::ffi"};
    // Only "path" must be present; a reply without "warnings" still decodes.
    static constexpr auto fields = std::tuple{
        required("path", &pellix_macos_bridge::ffi::ExportReply::path),
        defaulted("warnings", &pellix_macos_bridge::ffi::ExportReply::warnings),
    };
};

namespace pellix_macos_bridge::ffi {

pellix_core::Result<ExportReply> run_export(const BridgeApi& api, std::string_view job, const ExportProgressFn& on_progress)
{
    if (job.find('\0') != std::string_view::npos)
        return std::unexpected(pellix_core::CoreError::invalid_input("job contains NUL"));
    auto* render = PELLIX_TRY(require(api.export_job, "pellix_export"));
    // A string_view need not end in NUL, so the module gets a terminated copy.
    const std::string text(job);
    // The closure is borrowed: the module calls it only until pellix_export returns.
    const bool reports = static_cast<bool>(on_progress);
    // Without a closure both pointers are null. The const_cast only fits the C signature: the
    // trampoline reads the closure as const again.
    char* reply = render(text.c_str(), reports ? &export_progress_trampoline : nullptr,
        reports ? const_cast<ExportProgressFn*>(&on_progress) : nullptr);
    return decode_bridge_reply<ExportReply>(api, reply);
}

} // namespace pellix_macos_bridge::ffi
