/*
 * Passes the call prompt's window requests on to the shell's windows, copying each label view into
 * a string of its own.
 */
#include "calls/shell_prompt_windows.hpp"

namespace pellix_desktop_lib::calls {

pellix_core::Result<std::optional<windows::MonitorGeometry>> ShellPromptWindows::primary_monitor() const
{
    return m_windows.primary_monitor();
}

void ShellPromptWindows::close_window(std::string_view label) { m_windows.close_window(std::string(label)); }

pellix_core::Result<void> ShellPromptWindows::create_window(
    std::string_view label, std::string route, const windows::WindowAttributes& attributes, windows::Position place)
{
    m_windows.create_window(std::string(label), std::move(route), attributes, place);
    // Success means only that the request was handed over, so show_call_prompt's caller hears
    // nothing of a later failure.
    return {};
}

} // namespace pellix_desktop_lib::calls
