// The library commands as a page meets them, through the command router of the application set up
// in this process, next to the storage calls they wrap and the sqlite3 command line, in the same
// run; and import_video next to ffmpeg's stream copy and cp of the same movie.
//
//   build/bench/pellix-library-commands-bench
//
// The library holds 10,000 recordings whose transcripts hold 50 MiB of text (library_filler.hpp).
// list_recordings and search_recordings run on the main thread, so each call is timed from the
// arguments' text to the reply's JSON text, as the page bridge hands them over; one iteration
// calls the router and `Library::list`/`search` once each, in alternating order, and every tenth
// also runs `sqlite3 -readonly -json` on the same SELECT (process start included, its output
// thrown away). Figures: median and 99th percentile of each, in milliseconds, and the router's
// median over the storage call's and over the command line's.
//
// search: 1–3 moderate words (each in 0.5 % to 2 % of the transcripts) and one very common word
// (in 15 % to 30 %, a snippet built for each of its 1,500 to 3,000 hits).
//
// import: a 10-minute 1080p30 movie (x264 at 2 Mb/s and AAC, made here with ffmpeg lavfi) through
// import_video (bundle, copy, thumbnail, audio tracks, project file, row), next to `ffmpeg -c copy`
// to MOV and `cp`, one of each in turn per round; wall time of each.
//
// The library and the movie are made once in PELLIX_LIBRARY_COMMANDS_BENCH_DIR when it is set,
// and used again; the application's folders are always fresh, with a copy of that library. Run
// it under taskset to measure on fewer cores.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "app_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <time.h>

#include "bridge/event_emitter.hpp"
#include "bridge/invocation.hpp"
#include "library_filler.hpp"
#include "joined_movie.hpp"
#include "peer_process.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "router/application_commands.hpp"
#include "router/command_router.hpp"
#include "shell/heap_tuning.hpp"
#include "shell/task_runtime.hpp"
#include "shell/web_pages.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pellix_desktop_lib;
using Clock = std::chrono::steady_clock;

constexpr int timed_calls = 200;
constexpr int command_line_every = 10;
constexpr int import_rounds = 3;
constexpr int movie_minutes = 10;

// As the shell's own start makes them.
constexpr std::size_t task_threads = 2;
constexpr std::size_t blocking_threads = 4;

constexpr std::string_view list_sql
    = "SELECT id, title, kind, created_at, duration_ms, bundle_path FROM recordings ORDER BY created_at DESC";
constexpr std::string_view snippet_sql = "SELECT recording_id, snippet(transcripts, 1, char(1), char(2), '…', 12) "
                                         "FROM transcripts WHERE transcripts MATCH ";

struct Shared {
    fs::path kept; // where the filled library and the movie are
    fs::path database; // the application's copy
    fs::path movie;
    fs::path scratch; // where the peers' copies go
    pellix_bench::LibraryFill fill;
    state::AppState* app = nullptr;
    std::shared_ptr<router::CommandRouter> router;
};

Shared& shared()
{
    static Shared made;
    return made;
}

[[noreturn]] void stop(std::string_view message)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

double milliseconds_since(Clock::time_point started)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// The main thread's own CPU time: the sync commands run all on it, so this is what a call costs
// with the other developers' builds on the machine taken out.
double thread_cpu_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Answer {
    bool resolved = false;
    std::string json;
};

// A page's call: the arguments parsed as the page bridge parses them, routed, and the reply
// waited for with the main loop turning. None when no reply came within `bound`.
std::optional<Answer> call(std::string_view name, std::string_view args, std::chrono::milliseconds bound = 60s)
{
    struct Settled {
        std::mutex lock;
        std::optional<Answer> answer; // guarded by lock
    };
    auto settled = std::make_shared<Settled>();
    bridge::Reply reply(std::string(name), [settled](bridge::ReplyOutcome outcome, std::string json) {
        {
            std::lock_guard held(settled->lock);
            settled->answer = Answer{outcome == bridge::ReplyOutcome::Resolve, std::move(json)};
        }
        // An asynchronous command answers on a pool thread; the main loop may be asleep.
        g_main_context_wakeup(nullptr);
    });
    auto body = pellix_core::json::parse(args);
    if (!body)
        stop("bench arguments are not JSON");
    bridge::Invocation invocation{std::string(name), std::move(*body), "main", std::move(reply)};
    if (!shared().router->route_invocation(invocation))
        stop("the router does not know " + std::string(name));
    const auto answered = [&] {
        std::lock_guard held(settled->lock);
        return settled->answer.has_value();
    };
    if (!pellix_testing::iterate_main_context_until(answered, bound))
        return std::nullopt;
    std::lock_guard held(settled->lock);
    return std::move(settled->answer);
}

double quantile(std::vector<double> values, double at)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[std::min(values.size() - 1, static_cast<std::size_t>(at * static_cast<double>(values.size())))];
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

// Page faults of this thread so far: on this kind of virtual machine each costs far more than the
// bytes it brings, so the count explains much of a large reply's time.
double thread_page_faults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

struct Timings {
    std::vector<double> router_ms;
    std::vector<double> router_faults;
    std::vector<double> router_cpu_ms;
    std::vector<double> storage_ms;
    std::vector<double> storage_cpu_ms;
    std::vector<double> command_line_ms;
    std::size_t hits = 0;
};

void report(benchmark::State& state, const Timings& timings)
{
    state.counters["router_median_ms"] = median(timings.router_ms);
    state.counters["router_p99_ms"] = quantile(timings.router_ms, 0.99);
    state.counters["router_cpu_median_ms"] = median(timings.router_cpu_ms);
    state.counters["router_cpu_p99_ms"] = quantile(timings.router_cpu_ms, 0.99);
    state.counters["router_faults_median"] = median(timings.router_faults);
    state.counters["storage_median_ms"] = median(timings.storage_ms);
    state.counters["storage_cpu_median_ms"] = median(timings.storage_cpu_ms);
    state.counters["storage_p99_ms"] = quantile(timings.storage_ms, 0.99);
    state.counters["sqlite3_median_ms"] = median(timings.command_line_ms);
    state.counters["sqlite3_p99_ms"] = quantile(timings.command_line_ms, 0.99);
    state.counters["over_storage"] = median(timings.router_ms) / median(timings.storage_ms);
    state.counters["over_sqlite3"] = median(timings.router_ms) / median(timings.command_line_ms);
    state.counters["hits"] = static_cast<double>(timings.hits) / static_cast<double>(timings.storage_ms.size());
}

// One timed round: the router's call and the storage call in the order `router_first` says, and
// the command line now and then.
template <typename Storage>
void time_round(benchmark::State& state, Timings& timings, int round, std::string_view command, const std::string& args,
    Storage storage, const std::string& sql)
{
    const auto through_router = [&] {
        const double faults = thread_page_faults();
        const double cpu = thread_cpu_ms();
        const auto started = Clock::now();
        auto answer = call(command, args);
        const double spent = milliseconds_since(started);
        const double cpu_spent = thread_cpu_ms() - cpu;
        if (!answer || !answer->resolved) {
            state.SkipWithError((std::string(command) + ": " + (answer ? answer->json : "no answer")).c_str());
            return false;
        }
        timings.router_ms.push_back(spent);
        timings.router_cpu_ms.push_back(cpu_spent);
        timings.router_faults.push_back(thread_page_faults() - faults);
        return true;
    };
    const auto alone = [&] {
        const double cpu = thread_cpu_ms();
        const auto started = Clock::now();
        const std::size_t found = storage();
        timings.storage_ms.push_back(milliseconds_since(started));
        timings.storage_cpu_ms.push_back(thread_cpu_ms() - cpu);
        timings.hits += found;
    };
    if (round % 2 == 0) {
        if (!through_router())
            return;
        alone();
    } else {
        alone();
        if (!through_router())
            return;
    }
    if (round % command_line_every == 0) {
        auto run = pellix_bench::run_peer_process({"sqlite3", "-readonly", "-json", shared().database.string(), sql});
        if (!run) {
            state.SkipWithError("the sqlite3 command line failed");
            return;
        }
        timings.command_line_ms.push_back(run->seconds * 1000.0);
    }
}

void BM_ListRecordings(benchmark::State& state)
{
    Timings timings;
    int round = 0;
    for (auto _ : state) {
        time_round(state, timings, round++, "list_recordings", "{}",
            [] {
                auto records = shared().app->library->list();
                if (!records)
                    stop(records.error().display());
                return records->size();
            },
            std::string(list_sql));
    }
    report(state, timings);
}

void search(benchmark::State& state, const std::vector<std::string>& words)
{
    const auto terms = static_cast<std::size_t>(state.range(0));
    Timings timings;
    int round = 0;
    for (auto _ : state) {
        const std::string query = pellix_bench::query_of(words, static_cast<std::size_t>(round), terms);
        std::string expression;
        for (std::size_t at = 0; at < terms; ++at)
            expression += (at == 0 ? "" : " ") + ("\"" + words[(static_cast<std::size_t>(round) * terms + at) % words.size()] + "\"*");
        // The words are lower-case letters only: quoting them is enough.
        const std::string sql = std::string(snippet_sql) + "'" + expression + "'";
        time_round(state, timings, round++, "search_recordings", "{\"query\":" + bridge::json_string(query) + "}",
            [&] {
                auto hits = shared().app->library->search(query);
                if (!hits)
                    stop(hits.error().display());
                return hits->size();
            },
            sql);
    }
    report(state, timings);
}

void BM_SearchModerate(benchmark::State& state) { search(state, shared().fill.moderate_words); }
void BM_SearchVeryCommon(benchmark::State& state) { search(state, shared().fill.common_words); }

// The bundle an import answered with, or empty.
fs::path bundle_of(const std::string& json)
{
    auto meta = pellix_core::json::parse(json);
    if (!meta)
        return {};
    const auto* path = meta->find("bundlePath");
    if (path == nullptr || path->as_string() == nullptr)
        return {};
    return fs::path(*path->as_string());
}

void BM_ImportVideo(benchmark::State& state)
{
    std::vector<double> ours;
    std::vector<double> ffmpeg;
    std::vector<double> cp;
    const fs::path ffmpeg_copy = shared().scratch / "ffmpeg-copy.mov";
    const fs::path plain_copy = shared().scratch / "cp-copy.mp4";
    const std::string args = "{\"path\":" + bridge::json_string(shared().movie.string()) + "}";
    for (auto _ : state) {
        const auto started = Clock::now();
        auto answer = call("import_video", args, 600s);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (!answer || !answer->resolved) {
            state.SkipWithError(("import_video: " + (answer ? answer->json : "no answer")).c_str());
            return;
        }
        ours.push_back(seconds);
        const fs::path bundle = bundle_of(answer->json);
        if (bundle.empty() || !fs::exists(bundle / "recording.mov")) {
            state.SkipWithError(("import_video answered without a bundle: " + answer->json).c_str());
            return;
        }
        fs::remove_all(bundle);

        auto copied = pellix_bench::run_peer_process({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
            shared().movie.string(), "-map", "0:v", "-map", "0:a", "-c", "copy", "-f", "mov", ffmpeg_copy.string()});
        fs::remove(ffmpeg_copy);
        auto plain = pellix_bench::run_peer_process({"cp", shared().movie.string(), plain_copy.string()});
        fs::remove(plain_copy);
        if (!copied || !plain) {
            state.SkipWithError("the ffmpeg or cp command line failed");
            return;
        }
        ffmpeg.push_back(copied->seconds);
        cp.push_back(plain->seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["import_median_s"] = median(ours);
    state.counters["import_max_s"] = quantile(ours, 1.0);
    state.counters["ffmpeg_median_s"] = median(ffmpeg);
    state.counters["ffmpeg_max_s"] = quantile(ffmpeg, 1.0);
    state.counters["cp_median_s"] = median(cp);
    state.counters["over_ffmpeg"] = median(ours) / median(ffmpeg);
    state.counters["MiB"] = static_cast<double>(fs::file_size(shared().movie)) / (1024.0 * 1024.0);
}

// The filled library in the kept folder, made there when it is missing; its words either way.
pellix_bench::LibraryFill filled_library(const fs::path& kept)
{
    const bool filled = fs::exists(kept / "library.sqlite");
    if (!filled)
        std::fprintf(stderr, "filling the library…\n");
    auto opened = pellix_storage::library::Library::open(kept);
    if (!opened)
        stop(opened.error().display());
    return pellix_bench::fill_library(*opened, filled);
}

} // namespace

int main(int argc, char** argv)
{
    // As the shell's start does; PELLIX_BENCH_DEFAULT_HEAP=1 leaves glibc's defaults, to compare.
    const char* default_heap = std::getenv("PELLIX_BENCH_DEFAULT_HEAP");
    if (default_heap == nullptr || std::string_view(default_heap) != "1")
        shell::tune_heap();
    benchmark::Initialize(&argc, argv);
    auto started = pellix_testing::PrivateDisplay::start();
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        return 1;
    }
    std::optional<pellix_testing::PrivateDisplay> display(std::move(*started));
    pellix_testing::ScratchFolder root;
    pellix_testing::ScratchFolder pages;
    std::optional<pellix_testing::ScratchFolder> made;
    const char* kept = std::getenv("PELLIX_LIBRARY_COMMANDS_BENCH_DIR");
    shared().kept = kept != nullptr && *kept != '\0' ? fs::path(kept) : made.emplace().path();
    shared().scratch = root.path();
    fs::create_directories(shared().kept);

    shared().fill = filled_library(shared().kept);
    shared().movie = shared().kept / "ten-minutes.mp4";
    if (!fs::exists(shared().movie)) {
        std::fprintf(stderr, "making the 10-minute movie…\n");
        if (const std::string failed = pellix_bench::make_joined_movie(shared().kept, shared().movie, movie_minutes); !failed.empty())
            stop("could not make the movie: " + failed);
    }

    ::setenv("DISPLAY", display->name().c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    ::setenv("PULSE_SERVER", pellix_testing::absent_audio_server, 1);
    const fs::path data = root / "data" / "app.pellix.desktop";
    fs::create_directories(data);
    shared().database = data / "library.sqlite";
    fs::copy_file(shared().kept / "library.sqlite", shared().database);
    pellix_testing::write_content(pages / "index.html", "<!doctype html><title>Pellix</title>");
    ::setenv("PELLIX_TEST_PAGES", pages.path().c_str(), 1);

    auto set_up = pellix_bench::set_up_app(true, stop);
    if (!set_up)
        stop(set_up.error());
    auto* managed = set_up->managed;
    auto app = managed->try_state<state::AppState>();
    if (!app)
        stop("the setup managed no application state");
    shared().app = app.get();
    auto* runtime = new shell::TaskRuntime(task_threads, blocking_threads);
    shared().router = std::make_shared<router::CommandRouter>(router::application_command_table(),
        router::RouterServices{
            .managed = *managed,
            .windows = *set_up->control,
            .events = *set_up->events,
            .spawn = [runtime](std::function<void()> task) { runtime->spawn(std::move(task)); },
            .opener = {},
            .blocking = commands::frame::BlockingPool(
                [runtime](std::function<void()> work) { runtime->spawn_blocking(std::move(work)); }),
        });
    // The figures are those of a library in use: its records read once already.
    if (!call("list_recordings", "{}"))
        stop("list_recordings did not answer");

    benchmark::RegisterBenchmark("list_recordings/10000", BM_ListRecordings)
        ->Iterations(timed_calls)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search_recordings/moderate", BM_SearchModerate)
        ->ArgName("words")
        ->DenseRange(1, 3)
        ->Iterations(timed_calls)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search_recordings/very_common", BM_SearchVeryCommon)
        ->ArgName("words")
        ->Arg(1)
        ->Iterations(timed_calls / 4)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("import_video/10min_1080p30", BM_ImportVideo)
        ->UseManualTime()
        ->Iterations(import_rounds)
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    // The application is never torn down, as in the shell; its folders and the server are.
    std::error_code ignored;
    fs::remove_all(root.path(), ignored);
    fs::remove_all(pages.path(), ignored);
    if (made)
        fs::remove_all(made->path(), ignored);
    display.reset();
    ::_exit(0);
}
