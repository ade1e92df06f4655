// Cold start of `pellix` until "main" is mapped and its page has loaded (the shell's "page
// loaded" line for "main" in pellix.log, and the window viewable on the X server), next to a bare
// GTK + WebKitGTK program showing the same page (until it prints "ready"). Each start has fresh
// HOME and XDG folders; both run on an X server of the bench's own. 10 starts each, medians.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/shell_process.hpp"
#include "shell/page_table.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::optional<pellix_testing::PrivateDisplay> display;

void report_failure(benchmark::State& state, const std::string& why) { state.SkipWithError(why.c_str()); }

void BM_PellixStart(benchmark::State& state)
{
    for (auto _ : state) {
        pellix_testing::ScratchFolder root;
        const auto started = std::chrono::steady_clock::now();
        auto process = pellix_testing::ShellProcess::start(root.path(), {display->name(), {}, {}});
        if (!process) {
            report_failure(state, process.error());
            return;
        }
        const auto deadline = started + 60s;
        bool ready = false;
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            ready = process->log().find("page loaded label=main") != std::string::npos
                && pellix_testing::wait_for_role(display->name(), "main", 0ms).has_value();
            if (!ready)
                std::this_thread::sleep_for(1ms);
        }
        const auto elapsed = std::chrono::steady_clock::now() - started;
        process->terminate();
        if (!ready) {
            report_failure(state, "main did not show its page within a minute");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}

void BM_BareWebViewStart(benchmark::State& state)
{
    pellix_testing::ScratchFolder folder;
    const auto page = pellix_desktop_lib::shell::PageTable::compiled().find("index.html");
    const std::string page_path = (folder / "index.html").string();
    std::FILE* out = std::fopen(page_path.c_str(), "wb");
    std::fwrite(page->bytes.data(), 1, page->bytes.size(), out);
    std::fclose(out);
    std::string program = PELLIX_SHELL_START_PEER;
    for (auto _ : state) {
        // Fresh folders as pellix gets them, so neither finds the other's caches.
        pellix_testing::ScratchFolder root;
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view entry = *variable;
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_"))
                environment.emplace_back(entry);
        }
        for (const char* name : {"HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            std::filesystem::create_directories(root / name);
            environment.push_back(std::string(name) + "=" + (root / name).string());
        }
        std::vector<char*> variables;
        for (std::string& variable : environment)
            variables.push_back(variable.data());
        variables.push_back(nullptr);
        int output[2];
        if (::pipe(output) != 0) {
            report_failure(state, "pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::string argument = page_path;
        char* argv[] = {program.data(), argument.data(), nullptr};
        const auto started = std::chrono::steady_clock::now();
        pid_t child = -1;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, variables.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        char line[16] = {};
        const bool ready = spawned == 0 && ::read(output[0], line, sizeof line - 1) > 0;
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ::close(output[0]);
        int status = 0;
        if (spawned == 0)
            ::waitpid(child, &status, 0);
        if (!ready) {
            report_failure(state, "the peer did not show its page");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}

} // namespace

int main(int argc, char** argv)
{
    auto started = pellix_testing::PrivateDisplay::start();
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        return 1;
    }
    display.emplace(std::move(*started));
    ::setenv("DISPLAY", display->name().c_str(), 1);
    for (auto* bench : {benchmark::RegisterBenchmark("pellix_start_to_main_loaded", BM_PellixStart),
             benchmark::RegisterBenchmark("bare_gtk_webkit_start_to_loaded", BM_BareWebViewStart)})
        bench->UseManualTime()->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    display.reset();
    return 0;
}
