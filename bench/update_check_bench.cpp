// What checking an update package costs while it downloads: download_package, as the update
// service runs it, fetching a package over HTTPS from a release server on 127.0.0.1 into its
// private folder while hashing it, then checking its Minisign signature. Reported as wall time
// and MiB/s per run, with this process's CPU time (`cpu_s`, every thread), the heap it held above
// its start (operator new), the most it held resident during the download (VmHWM, reset before
// each) and the growth of its anonymous resident memory, for a 64 MiB and a 256 MiB package: the
// memory stays flat whatever the size.
//
// The server (pellix-update-bench-server: the updater's libsoup test server) stands in for a
// remote one: a process of its own, in a session (and so a scheduling group) of its own, and
// under taskset on the cores left out, so its encryption is not charged to the client.
//
// BM_TransferOnly is the transport alone, the same transfer with every piece dropped: what the
// server and TLS leave for the check to hide behind.
//
// The peer, in the same run on the same file: `minisign -V` verifying it from the disk (the page
// cache, after the first run), start-up included. Its `peak_rss_MiB` is wait4's: Linux carries
// the spawning process's resident size into a spawned child's, so it is at least this process's.
//
//   build/bench/pellix-update-check-bench
//
// Run it under taskset to measure on fewer cores.

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "peer_process.hpp"
#include "pellix_testing/allocation_meter.hpp"
#include "update_fixtures.hpp"
#include "updates/https_get.hpp"
#include "updates/package_download.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace pellix_desktop_lib::updates;

constexpr int package_sizes_mib[] = {64, 256};

// Under taskset the server runs on the cores this process may not use, when there are any, so
// the measured cores do only the client's work, as with a server across the network.
void keep_off_our_cores(pid_t server)
{
    cpu_set_t ours;
    CPU_ZERO(&ours);
    if (::sched_getaffinity(0, sizeof ours, &ours) != 0)
        return;
    cpu_set_t others;
    CPU_ZERO(&others);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    for (int cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &ours))
            CPU_SET(cpu, &others);
    }
    if (CPU_COUNT(&others) > 0)
        ::sched_setaffinity(server, sizeof others, &others);
}

// The release server's process: it ends when its standard input does.
class ServerProcess {
public:
    static std::optional<ServerProcess> start(const std::vector<std::string>& arguments)
    {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            return std::nullopt;
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return std::nullopt;
        }
        std::vector<char*> argv = pellix_bench::argument_vector(arguments);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // A session of its own is a scheduling group of its own (autogroup), as a remote server
        // would be: on a busy machine its work does not come out of the measured process's share.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        if (spawned != 0) {
            ::close(input[1]);
            ::close(output[0]);
            return std::nullopt;
        }
        keep_off_our_cores(pid);
        ServerProcess server(pid, input[1]);
        std::string line;
        char byte = 0;
        while (::read(output[0], &byte, 1) == 1 && byte != '\n')
            line.push_back(byte);
        ::close(output[0]);
        if (!line.starts_with("https://"))
            return std::nullopt;
        server.m_base = line;
        return server;
    }

    ServerProcess(ServerProcess&& other) noexcept
        : m_pid(std::exchange(other.m_pid, 0))
        , m_input(std::exchange(other.m_input, -1))
        , m_base(std::move(other.m_base))
    {
    }
    ServerProcess& operator=(ServerProcess&&) = delete;
    ~ServerProcess()
    {
        if (m_input >= 0)
            ::close(m_input);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }

    std::string url(const fs::path& file) const { return m_base + "/" + file.filename().string(); }

private:
    ServerProcess(pid_t pid, int input)
        : m_pid(pid)
        , m_input(input)
    {
    }

    pid_t m_pid = 0;
    int m_input = -1;
    std::string m_base;
};

struct Package {
    fs::path file;
    std::string signature;
};

struct Shared {
    fs::path folder;
    pellix_update_testing::Certificate certificate;
    pellix_update_testing::SigningKey key;
    std::map<int, Package> packages; // by MiB
    std::optional<ServerProcess> server;
};

fs::path make_random_file(const fs::path& file, int mebibytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 17);
    for (int written = 0; written < mebibytes; ++written) {
        for (auto& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return file;
}

Shared& shared()
{
    static Shared state = [] {
        Shared made;
        made.folder = fs::temp_directory_path() / "pellix-update-bench";
        fs::create_directories(made.folder);
        made.certificate = pellix_update_testing::make_certificate(made.folder, "server");
        made.key = pellix_update_testing::make_signing_key(made.folder, "release");
        std::vector<std::string> arguments{PELLIX_UPDATE_BENCH_SERVER, made.certificate.certificate.string(),
            made.certificate.key.string()};
        for (const int mebibytes : package_sizes_mib) {
            const fs::path file = make_random_file(made.folder / ("package-" + std::to_string(mebibytes) + ".tar"), mebibytes);
            made.packages[mebibytes] = {file, pellix_update_testing::sign(made.key, file, "version:9.0.0")};
            arguments.push_back(file.string());
        }
        if (auto started = ServerProcess::start(arguments))
            made.server.emplace(std::move(*started));
        return made;
    }();
    return state;
}

long status_kib(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field))
            return std::stol(line.substr(field.size()));
    }
    return 0;
}

long anonymous_resident_kib()
{
    return status_kib("RssAnon:");
}

// Starts VmHWM, the most this process has held resident, again from what it holds now.
void reset_peak_resident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double process_cpu_seconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds_of = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

// The shared state with its server running, or none after marking the row skipped.
Shared* serving(benchmark::State& state)
{
    Shared& shared_state = shared();
    if (!shared_state.server) {
        state.SkipWithError("the release server did not start");
        return nullptr;
    }
    return &shared_state;
}

// The update service's options for packages, trusting the bench's certificate.
HttpsOptions package_options(const Shared& shared_state)
{
    HttpsOptions options = HttpsOptions::with_cap(std::uint64_t{1} << 30);
    options.ca_file = shared_state.certificate.certificate;
    return options;
}

void BM_CheckWhileDownloading(benchmark::State& state)
{
    const int mebibytes = static_cast<int>(state.range(0));
    Shared* shared_state = serving(state);
    if (!shared_state)
        return;
    const Package& package = shared_state->packages.at(mebibytes);
    const auto key = read_minisign_key(shared_state->key.configured);
    Release release{.version = "9.0.0", .semantic_version = {9, 0, 0, "", ""}, .notes = std::nullopt,
        .url = shared_state->server->url(package.file), .signature = package.signature};
    const HttpsOptions options = package_options(*shared_state);
    std::size_t heap_peak = 0;
    long anonymous_growth = 0;
    long resident_peak = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        reset_peak_resident();
        const long anonymous_before = anonymous_resident_kib();
        const double cpu_before = process_cpu_seconds();
        const pellix_testing::AllocationPeak peak;
        // The service's progress function runs after every chunk too; this one only keeps the count.
        std::uint64_t last_received = 0;
        std::optional<pellix_core::Result<DownloadedPackage>> downloaded = download_package(release, *key, options,
            [&](std::uint64_t received, std::optional<std::uint64_t>) { last_received = received; });
        if (!*downloaded) {
            state.SkipWithError(downloaded->error().display().c_str());
            return;
        }
        heap_peak = std::max(heap_peak, peak.bytes());
        anonymous_growth = std::max(anonymous_growth, anonymous_resident_kib() - anonymous_before);
        resident_peak = std::max(resident_peak, status_kib("VmHWM:"));
        cpu_seconds += process_cpu_seconds() - cpu_before;
        benchmark::DoNotOptimize(last_received);
        // Removing the checked package is the installer's business, after unpacking it.
        state.PauseTiming();
        downloaded.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{mebibytes} << 20);
    state.counters["heap_peak_KiB"] = static_cast<double>(heap_peak) / 1024;
    state.counters["anon_rss_growth_KiB"] = static_cast<double>(anonymous_growth);
    state.counters["rss_peak_MiB"] = static_cast<double>(resident_peak) / 1024;
    state.counters["cpu_s"] = cpu_seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CheckWhileDownloading)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The transport alone, the ceiling of the row above: the same server and libcurl transfer, each
// piece dropped as it arrives.
void BM_TransferOnly(benchmark::State& state)
{
    const int mebibytes = static_cast<int>(state.range(0));
    Shared* shared_state = serving(state);
    if (!shared_state)
        return;
    const std::string url = shared_state->server->url(shared_state->packages.at(mebibytes).file);
    const HttpsOptions options = package_options(*shared_state);
    std::uint64_t received = 0;
    const HttpsReceiver receiver{.on_start = {}, .on_chunk = [&](std::span<const std::byte> chunk) -> pellix_core::Result<void> {
        received += chunk.size();
        return {};
    }};
    double cpu_seconds = 0;
    for (auto _ : state) {
        const double cpu_before = process_cpu_seconds();
        if (auto fetched = https_get(url, options, receiver); !fetched) {
            state.SkipWithError(fetched.error().display().c_str());
            return;
        }
        cpu_seconds += process_cpu_seconds() - cpu_before;
    }
    benchmark::DoNotOptimize(received);
    state.SetBytesProcessed(state.iterations() * std::int64_t{mebibytes} << 20);
    state.counters["cpu_s"] = cpu_seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TransferOnly)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MinisignVerify(benchmark::State& state)
{
    const int mebibytes = static_cast<int>(state.range(0));
    const Package& package = shared().packages.at(mebibytes);
    const fs::path signature_file = package.file.string() + ".minisig";
    double peak_rss = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        const auto run = pellix_bench::run_peer_process({"minisign", "-V", "-q", "-p", shared().key.public_file.string(),
            "-m", package.file.string(), "-x", signature_file.string()});
        if (!run) {
            state.SkipWithError("minisign -V failed");
            return;
        }
        peak_rss = std::max(peak_rss, run->peak_rss_mb);
        cpu_seconds += run->cpu_seconds;
        state.SetIterationTime(run->seconds);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{mebibytes} << 20);
    state.counters["peak_rss_MiB"] = peak_rss;
    state.counters["cpu_s"] = cpu_seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MinisignVerify)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
