#pragma once

// A stand-in `apertium` put first on PATH for one test: a bash script that lists the given modes
// for `-l` and runs the test's body for any other call. A body that starts with `record_call`
// records the call (its arguments one a line, then what it read on standard input, kept in
// "$input") before doing the rest.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::translation::testing {

inline constexpr std::string_view record_call =
    "input=\"$(cat)\"\n"
    "{ printf '%s\\n' \"$@\"; printf '%s\\n' '--- input'; printf '%s\\n' \"$input\"; } >> \"$calls\"\n";

class FakeApertium {
public:
    explicit FakeApertium(std::string_view body, std::string_view modes = "  eng-spa\n  spa-eng\n")
        : m_path("PATH", (m_folder.path() / "bin").string() + ":" + std::getenv("PATH"))
    {
        std::filesystem::create_directory(m_folder.path() / "bin");
        const std::filesystem::path script = m_folder.path() / "bin" / "apertium";
        pellix_testing::write_content(script,
            "#!/bin/bash\n"
            "calls='" + calls_path().string() + "'\n"
            "if [ \"$1\" = \"-l\" ]; then printf '%s' '" + std::string(modes) + "'; exit 0; fi\n"
            + std::string(body) + "\n");
        ::chmod(script.c_str(), 0755);
    }

    // Every recorded call, one after the other; empty when none was made.
    std::string calls() const { return pellix_testing::file_content(calls_path()); }
    const std::filesystem::path& folder() const { return m_folder.path(); }

private:
    std::filesystem::path calls_path() const { return m_folder.path() / "calls"; }

    pellix_testing::ScratchFolder m_folder;
    pellix_testing::ScopedEnvironment m_path;
};

} // namespace pellix_bridge::translation::testing
