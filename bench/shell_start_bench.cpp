// Cold start of `pellix` until "main" is mapped and its page has loaded (the shell's "page
// loaded" line for "main" in pellix.log, and the window viewable on the X server), next to a bare
// GTK + WebKitGTK program showing the same page (until it prints "ready"). And from the exec to
// the main window's first frame drawn (the page's console mark, the shell's "page mark" line),
// next to the bare program showing the same built page with a stub bridge until the same mark;
// both with onboarding done, so both draw the sidebar. Each start has fresh HOME and XDG
// folders; both run on an X server of the bench's own. 10 starts each, medians.
// `pellix` also starts on folders after years of use: a library of 10,000 recordings with their
// bundles and 10 interrupted bundles, which it recovers before its main window shows (made once
// per run, or kept in PELLIX_SETUP_BENCH_DIR and reused).

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellix_core/config_json.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/shell_process.hpp"
#include "shell/page_table.hpp"
#include "start_fixture.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::optional<pellix_testing::PrivateDisplay> display;
std::filesystem::path used_template;

void report_failure(benchmark::State& state, const std::string& why) { state.SkipWithError(why.c_str()); }

enum class Until { loaded, drawn };

// The main window's page has loaded, or has drawn its first frame past the blank start area.
bool reached(const pellix_testing::ShellProcess& process, Until until)
{
    const std::string log = process.log();
    if (until == Until::loaded)
        return log.find("page loaded label=main") != std::string::npos;
    const std::size_t mark = log.find("page mark label=main");
    return mark != std::string::npos && log.find("main frame drawn", mark) != std::string::npos;
}

void BM_PellixStart(benchmark::State& state, bool used, Until until)
{
    for (auto _ : state) {
        pellix_testing::ScratchFolder root;
        if (used)
            pellix_bench::copy_used_folders(used_template, root.path());
        if (until == Until::drawn) {
            const auto data = root.path() / "data" / "app.pellix.desktop";
            std::filesystem::create_directories(data);
            std::ofstream(data / "settings.json") << R"({"onboardingComplete":true})";
        }
        const auto started = std::chrono::steady_clock::now();
        auto process = pellix_testing::ShellProcess::start(root.path(), {display->name(), {}, {}});
        if (!process) {
            report_failure(state, process.error());
            return;
        }
        const auto deadline = started + 60s;
        bool ready = false;
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            ready = reached(*process, until) && pellix_testing::wait_for_role(display->name(), "main", 0ms).has_value();
            if (!ready)
                std::this_thread::sleep_for(1ms);
        }
        const auto elapsed = std::chrono::steady_clock::now() - started;
        process->terminate();
        if (!ready) {
            report_failure(state, "main did not show its page within a minute");
            return;
        }
        if (used && !std::filesystem::exists(pellix_bench::recordings_folder_of(root.path()) / "Interrupted 9.pellix"
                / "thumbnail.jpg")) {
            report_failure(state, "the interrupted bundles were not recovered before main showed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}

void BM_BareWebViewStart(benchmark::State& state, Until until)
{
    // The built pages as pellix serves them: the entry page alone, for the page loaded; all of
    // them, for the frame drawn.
    pellix_testing::ScratchFolder folder;
    const auto& table = pellix_desktop_lib::shell::PageTable::compiled();
    for (const auto& entry : table.pages()) {
        if (until == Until::loaded && entry.key != "/index.html")
            continue;
        const auto page = table.lookup(entry.key);
        const auto file = folder.path() / std::filesystem::path(entry.key).relative_path();
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << page->bytes;
    }
    std::string program = PELLIX_SHELL_START_PEER;
    std::string drawn_flag = "--until-drawn";
    // Whole settings with onboarding done, as pellix answers them: the page reads every member.
    pellix_core::config::AppSettings settings;
    settings.onboarding_complete = true;
    std::string settings_text = pellix_core::json::to_text(settings).value();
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
        std::string argument = folder.path().string();
        char* argv[] = {program.data(), argument.data(), until == Until::drawn ? drawn_flag.data() : nullptr,
            settings_text.data(), nullptr};
        const auto started = std::chrono::steady_clock::now();
        pid_t child = -1;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, variables.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        char line[16] = {};
        // A minute, as pellix gets: a web process that dies leaves the peer waiting for ever.
        pollfd answer{.fd = output[0], .events = POLLIN, .revents = 0};
        const bool ready = spawned == 0 && ::poll(&answer, 1, 60'000) == 1 && ::read(output[0], line, sizeof line - 1) > 0;
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ::close(output[0]);
        int status = 0;
        if (spawned == 0) {
            if (!ready)
                ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        if (!ready) {
            report_failure(state, "the peer did not show its page within a minute");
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
    std::optional<pellix_testing::ScratchFolder> scratch;
    if (const char* kept = std::getenv("PELLIX_SETUP_BENCH_DIR"); kept != nullptr && *kept != '\0')
        used_template = std::filesystem::path(kept) / "used-folders";
    else
        used_template = scratch.emplace().path() / "used";
    if (const std::string failed = pellix_bench::make_used_folders(used_template); !failed.empty()) {
        std::fprintf(stderr, "could not make the used folders: %s\n", failed.c_str());
        return 1;
    }
    ::setenv("DISPLAY", display->name().c_str(), 1);
    for (auto* bench : {benchmark::RegisterBenchmark("pellix_start_to_main_loaded", BM_PellixStart, false, Until::loaded),
             benchmark::RegisterBenchmark(
                 "pellix_start_to_main_loaded/10000_recordings_10_interrupted", BM_PellixStart, true, Until::loaded),
             benchmark::RegisterBenchmark("bare_gtk_webkit_start_to_loaded", BM_BareWebViewStart, Until::loaded),
             benchmark::RegisterBenchmark("pellix_start_to_main_frame_drawn", BM_PellixStart, false, Until::drawn),
             benchmark::RegisterBenchmark("bare_gtk_webkit_start_to_frame_drawn", BM_BareWebViewStart, Until::drawn)})
        bench->UseManualTime()->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    display.reset();
    return 0;
}
