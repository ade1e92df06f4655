#pragma once

// A stand-in `xdg-open` for tests of what Pellix opens: a script first on PATH that appends its
// first argument, as a line, to a file, and its whole argument list to another, and nothing
// else. PATH is restored afterwards.

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_testing {

class RecordingOpener {
public:
    RecordingOpener()
    {
        const std::filesystem::path script = m_folder / "xdg-open";
        // The whole list goes out as one line, each argument after a unit separator (0x1f), in one
        // write: starts that run at once would otherwise interleave their arguments.
        write_content(script,
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log().string() + "'\n"
            "separator=$(printf '\\037'); line=''\n"
            "for a in \"$@\"; do line=\"$line$separator$a\"; done\n"
            "printf '%s\\n' \"$line\" >> '" + argv_log().string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_path.emplace("PATH", m_folder.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
    }

    // Every argument it was started with, in the order the starts wrote them.
    std::vector<std::string> opened() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The argument lists of the starts, in the order the starts wrote them.
    std::vector<std::vector<std::string>> started() const
    {
        std::vector<std::vector<std::string>> starts;
        std::ifstream in(argv_log());
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> arguments;
            for (std::size_t at = line.find('\x1f'); at != std::string::npos;) {
                const std::size_t next = line.find('\x1f', at + 1);
                arguments.push_back(line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
                at = next;
            }
            starts.push_back(std::move(arguments));
        }
        return starts;
    }

    // Waits up to `bound` for `count` starts to have written their argument lists.
    std::vector<std::vector<std::string>> wait_for_started(
        std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(20)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (started().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return started();
    }

    // Waits up to `bound` for `count` starts to have written their line.
    std::vector<std::string> wait_for(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(20)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (opened().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return opened();
    }

private:
    std::filesystem::path log() const { return m_folder / "opened.txt"; }
    std::filesystem::path argv_log() const { return m_folder / "argv.txt"; }

    ScratchFolder m_folder;
    std::optional<ScopedEnvironment> m_path;
};

// This process's children: all of them, or only those that have ended but were never waited for.
enum class Children { All, Ended };

inline std::size_t child_processes(Children which)
{
    std::size_t found = 0;
    const std::string parent = std::to_string(::getpid());
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat))
            continue;
        // "pid (name) state ppid …": the name may hold anything, so fields are read after its ")".
        const auto closing = stat.rfind(')');
        if (closing == std::string::npos || closing + 2 >= stat.size())
            continue;
        std::string state, ppid;
        std::istringstream fields(stat.substr(closing + 2));
        fields >> state >> ppid;
        if (ppid == parent && (which == Children::All || state == "Z"))
            ++found;
    }
    return found;
}

} // namespace pellix_testing
