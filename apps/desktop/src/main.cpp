#include "shell/run.hpp"

int main()
{
    // The services join the shell as they are built; until then there is nothing to set up.
    pellix_desktop_lib::shell::run([](pellix_desktop_lib::shell::ShellContext&) -> pellix_core::Result<void> { return {}; });
}
