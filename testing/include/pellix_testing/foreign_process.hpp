#pragma once

// A program started as another application's would be: through an intermediate process that
// exits at once, so that its parent is no longer the caller. Code that leaves out what this
// process started (its own recorders, say) must then see it as someone else's.

#include <string>
#include <vector>

#include <sys/types.h>

namespace pellix_testing {

class ForeignProcess {
public:
    // `arguments[0]` is looked up on PATH; `variables` ("NAME=value") are added to, or replace,
    // this process's environment. Standard input and output are /dev/null.
    ForeignProcess(std::vector<std::string> arguments, const std::vector<std::string>& variables);
    ~ForeignProcess();
    ForeignProcess(const ForeignProcess&) = delete;
    ForeignProcess& operator=(const ForeignProcess&) = delete;

    // 0 when it could not be started.
    pid_t pid() const { return m_pid; }

    // Not our child, so it cannot be waited for: returns once it is gone or a zombie (at most 3 s).
    void stop();

private:
    pid_t m_pid = 0;
};

} // namespace pellix_testing
