/*
 * Guards the current call's text with a mutex. Clearing goes through `set` and must not lock
 * first, as std::mutex is not recursive.
 */
#include "flow/app_handle.hpp"

#include <utility>

namespace pellix_desktop_lib::flow {

void CurrentCall::set(std::optional<std::string> bundle_id)
{
    std::lock_guard lock(m_mutex);
    m_bundle_id = std::move(bundle_id);
}

std::optional<std::string> CurrentCall::get() const
{
    std::lock_guard lock(m_mutex);
    return m_bundle_id;
}

void CurrentCall::clear()
{
    set(std::nullopt);
}

} // namespace pellix_desktop_lib::flow
