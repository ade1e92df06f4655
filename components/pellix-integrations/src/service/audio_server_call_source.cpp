/*
 * Lists the audio server's recording streams for the call monitor and names the application behind
 * each. A listing connects first when there is no connection, asks for the streams and hands them
 * to recording_processes, which resolves each through application_of. After a failed listing both
 * watch and connection are dropped, so the next one starts anew. A watch on the same connection
 * calls the stored wake callback when a stream appears; since that happens on the connection's
 * event thread, the callback has a lock of its own.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "pellix_integrations/service/call_process_source.hpp"
#include "pellix_platform/pulse/connection.hpp"
#include "pellix_platform/pulse/source_output_watch.hpp"
#include "service/process_tree.hpp"
#include "service/recording_streams.hpp"

namespace pellix_integrations::service {
namespace {

using namespace std::chrono_literals;
using pellix_core::Result;
namespace identity = pellix_platform::identity;
namespace pulse = pellix_platform::pulse;

// A poll comes every second: an answer later than this is a failure, not a slow success.
constexpr auto connect_bound = 2000ms;
// Counted afresh for the watch and for the listing, so a poll that must connect first is allowed 2
// + 2 + 2 = 6 seconds in all.
constexpr auto answer_bound = 2000ms;

std::optional<std::string> read_text(const std::filesystem::path& path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    // Read to the end rather than by size, because files under /proc report a size of zero.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The session's application scope or an installed desktop entry names the process: what it
// declares to the audio server is then only a claim.
bool named_by_the_desktop(pid_t pid, const identity::DesktopEntries& entries, const std::string& proc_root)
{
    const std::filesystem::path folder = std::filesystem::path(proc_root) / std::to_string(pid);
    if (const auto cgroup = read_text(folder / "cgroup"); cgroup && identity::app_id_from_cgroup(*cgroup))
        return true;
    // With an error code, a process that has exited or may not be inspected counts as unnamed
    // instead of throwing.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink(folder / "exe", error);
    return !error && entries.matching({}, program.filename().string()) != nullptr;
}

std::optional<identity::AppIdentity> application_of(
    const pulse::StreamOwner& owner, const identity::DesktopEntries& entries, const std::string& proc_root)
{
    const std::optional<pid_t> responsible =
        owner.process_id ? std::optional(responsible_process(*owner.process_id, proc_root)) : std::nullopt;
    // Asked before the client's properties, so a process the desktop can name keeps that identity
    // whatever it declares.
    if (responsible && named_by_the_desktop(*responsible, entries, proc_root))
        return identity::identify_process(*responsible, {}, entries, proc_root);
    if (auto declared = identity::identify_audio_client(owner.properties))
        return declared;
    if (responsible)
        return identity::identify_process(*responsible, {}, entries, proc_root);
    // Neither a process nor a usable declaration: recording_processes leaves the stream out.
    return std::nullopt;
}

class AudioServerCallSource final : public CallProcessSource {
public:
    AudioServerCallSource()
        : m_entries(identity::DesktopEntries::installed())
    {
    }

    ~AudioServerCallSource() override
    {
        // The watch goes before the connection it was started on, and both go while the mutex and
        // callback that wake() uses still exist.
        m_watch.reset();
        m_connection.reset();
    }

    Result<std::vector<AudioProcess>> audio_processes() override
    {
        if (!m_connection) {
            auto connected = connect();
            if (!connected)
                return std::unexpected(std::move(connected).error());
        }
        auto outputs = pulse::source_outputs(*m_connection, std::chrono::steady_clock::now() + answer_bound);
        if (!outputs) {
            // A server that went away or hangs is asked again from a new connection next time.
            m_watch.reset();
            m_connection.reset();
            return std::unexpected(std::move(outputs).error());
        }
        return recording_processes(*outputs, m_entries, system_proc_root);
    }

    void set_wake(std::function<void()> wake) override
    {
        // Since wake() runs the callback under this lock, the old callback is neither running nor
        // called again once this returns. CallDetector relies on that when it clears the callback
        // before its own members go.
        std::lock_guard lock(m_wake_mutex);
        m_wake = std::move(wake);
    }

private:
    Result<void> connect()
    {
        auto connection = pulse::Connection::connect("Pellix call detector", connect_bound);
        if (!connection)
            return std::unexpected(std::move(connection).error());
        auto watch = pulse::SourceOutputWatch::start(
            **connection,
            [this](pulse::SourceOutputChange change, std::uint32_t) {
                // Other changes wait for the next poll; an ended call needs several polls to be
                // noticed anyway.
                if (change == pulse::SourceOutputChange::Added)
                    wake();
            },
            std::chrono::steady_clock::now() + answer_bound);
        // Moving the pointer leaves the connection object where it is, so the watch started on it
        // stays valid.
        m_connection = std::move(*connection);
        // Without the watch the polls alone still see every recorder, one second later at worst.
        m_watch = watch ? std::move(*watch) : nullptr;
        return {};
    }

    // On the connection's event thread.
    void wake()
    {
        // Held during the call, so the callback must not call set_wake on this source: it would
        // lock the same mutex twice.
        std::lock_guard lock(m_wake_mutex);
        if (m_wake)
            m_wake();
    }

    identity::DesktopEntries m_entries;
    std::mutex m_wake_mutex;
    std::function<void()> m_wake;
    std::unique_ptr<pulse::Connection> m_connection;
    // Destroyed before the connection it watches.
    std::unique_ptr<pulse::SourceOutputWatch> m_watch;
};

} // namespace

std::vector<AudioProcess> recording_processes(const std::vector<pulse::SourceOutput>& outputs,
    const identity::DesktopEntries& entries, const std::string& proc_root)
{
    std::vector<AudioProcess> processes;
    for (const pulse::SourceOutput& output : outputs) {
        auto application = application_of(output.owner, entries, proc_root);
        if (!application || application->bundle_id.empty())
            continue;
        // A paused, monitor or meter stream is still listed, with running_input false, and the
        // poller filters it out. Two streams of one application give two records, which the poller
        // merges by identifier.
        processes.push_back(AudioProcess{
            .bundle_id = std::move(application->bundle_id),
            .name = std::move(application->name),
            .process_id = output.owner.process_id,
            .running_input = !output.corked && !output.source_is_monitor && !output.peak_meter,
        });
    }
    return processes;
}

std::unique_ptr<CallProcessSource> audio_server_call_source()
{
    // Nothing is connected yet; the first listing does that.
    return std::make_unique<AudioServerCallSource>();
}

} // namespace pellix_integrations::service
