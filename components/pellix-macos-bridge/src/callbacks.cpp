#include "pellix_macos_bridge/callbacks.hpp"

#include <exception>
#include <string>

#include "pellix_core/json/utf8.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

// The module's C frames lie between a trampoline and the code that called the module, so nothing
// a closure throws may leave the trampoline.
template <class Call>
bool contained(std::string_view callback, Call&& call) noexcept
{
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        pellix_core::log::warn("pellix_macos_bridge::ffi", "callback failed",
            {{"callback", std::string(callback)}, {"err", error.what()}});
    } catch (...) {
        pellix_core::log::warn("pellix_macos_bridge::ffi", "callback failed", {{"callback", std::string(callback)}});
    }
    return false;
}

} // namespace

void sample_trampoline(std::int32_t kind, const void* sample, void* context)
{
    if (sample == nullptr || context == nullptr)
        return;
    const auto& closure = *static_cast<const SampleFn*>(context);
    contained("sample", [&] {
        closure(pellix_core::domain::track_kind_of_code(kind), *static_cast<const pellix_sample*>(sample));
    });
}

void key_trampoline(const char* text, void* context)
{
    if (text == nullptr || context == nullptr)
        return;
    const auto& closure = *static_cast<const KeyFn*>(context);
    contained("key", [&] { closure(pellix_core::json::repair_utf8(std::string_view(text))); });
}

void progress_trampoline(double fraction, void* context)
{
    contained("progress", [&] { (*static_cast<const ProgressFn*>(context))(fraction); });
}

bool export_progress_trampoline(double fraction, void* context)
{
    // A closure that failed cannot say to go on, so the export stops.
    bool go_on = false;
    contained("export progress", [&] { go_on = (*static_cast<const ExportProgressFn*>(context))(fraction); });
    return go_on;
}

} // namespace pellix_macos_bridge::ffi
