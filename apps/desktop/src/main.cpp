#include <memory>
#include <variant>

#include "shell/run.hpp"
#include "shell/setup/app_setup.hpp"
#include "windows/shell_windows.hpp"

namespace {

using namespace pellix_desktop_lib;

pellix_core::Result<void> set_up(shell::ShellContext& context)
{
    // Never destroyed: the process ends with _exit while the services still run.
    auto* managed = new state::ManagedState;
    // The windows outlive everything; the handle only shares them, owning nothing.
    std::shared_ptr<flow::WindowOperations> windows(std::shared_ptr<void>(), &context.windows);
    const auto outcome = PELLIX_TRY(shell::setup::app_setup({.windows = windows, .later = {}}, *managed));
    if (std::holds_alternative<shell::setup::AnotherInstance>(outcome))
        shell::quit(0);
    return {};
}

} // namespace

int main()
{
    shell::run(set_up);
}
