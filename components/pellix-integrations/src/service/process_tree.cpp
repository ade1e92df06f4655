/*
 * Climbs the process tree by reading each process's stat file and exe link. parent_of gives one
 * step; descends_from repeats it until it meets the ancestor, responsible_process as long as the
 * program stays the same. Nothing is cached, so a process may exit in the middle of a walk, which
 * then ends there.
 */
#include "service/process_tree.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace pellix_integrations::service {
namespace {

// Deeper than any real process tree; only a corrupt or hostile /proc would reach it.
constexpr int longest_walk = 128;

std::filesystem::path process_folder(pid_t pid, const std::string& proc_root)
{
    return std::filesystem::path(proc_root) / std::to_string(pid);
}

std::optional<std::filesystem::path> program_of(pid_t pid, const std::string& proc_root)
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink(process_folder(pid, proc_root) / "exe", error);
    if (error || program.empty())
        return std::nullopt;
    return program;
}

} // namespace

std::optional<pid_t> parent_of(pid_t pid, const std::string& proc_root)
{
    std::ifstream file(process_folder(pid, proc_root) / "stat");
    if (!file)
        return std::nullopt;
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid …": the name may hold spaces and parentheses, the rest does not.
    const std::size_t name_end = stat.rfind(')');
    // In "42 (a) b) S 7 1" the last parenthesis is followed by a space, the state and a space, so
    // the parent's number begins 4 places after it.
    if (name_end == std::string::npos || name_end + 4 >= stat.size())
        return std::nullopt;
    const char* first = stat.data() + name_end + 4;
    const char* last = stat.data() + stat.size();
    pid_t parent = 0;
    const auto [end, failure] = std::from_chars(first, last, parent);
    // The first process has parent 0, which counts as none and ends a walk at the top.
    if (failure != std::errc() || end == first || parent <= 0)
        return std::nullopt;
    return parent;
}

bool descends_from(pid_t pid, pid_t ancestor, const std::string& proc_root)
{
    pid_t current = pid;
    for (int step = 0; step < longest_walk; ++step) {
        // Tested before the first step, so a process descends from itself.
        if (current == ancestor)
            return true;
        const auto parent = parent_of(current, proc_root);
        if (!parent || *parent == current)
            return false;
        current = *parent;
    }
    return false;
}

pid_t responsible_process(pid_t pid, const std::string& proc_root)
{
    const auto program = program_of(pid, proc_root);
    if (!program)
        return pid;
    pid_t current = pid;
    for (int step = 0; step < longest_walk; ++step) {
        const auto parent = parent_of(current, proc_root);
        // An unreadable parent program compares unequal and ends the climb too. If 300 and its
        // parent 200 run the browser and 100 above them a shell, the answer is 200.
        if (!parent || *parent == current || program_of(*parent, proc_root) != program)
            return current;
        current = *parent;
    }
    return current;
}

} // namespace pellix_integrations::service
