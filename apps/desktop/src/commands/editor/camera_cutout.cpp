// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "bridge/event_emitter.hpp"
#include "commands/editor/media_commands.hpp"
#include "commands/frame/trusted_bundle.hpp"
#include "commands/registry/commands.hpp"
#include "events/ui_event_list.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_macos_bridge/cutout.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_desktop_lib::commands::editor {
namespace {

namespace fs = std::filesystem;
namespace files = pellix_storage::project;
using pellix_core::json::Node;

constexpr std::string_view log_target = "pellix_desktop_lib::commands::editor";
constexpr std::string_view temporary_prefix = ".cutout-";
constexpr std::string_view temporary_suffix = ".mov";

// The runs in progress, by bundle folder, each with the callers waiting for its outcome; the first
// caller started it.
class CutoutRuns {
public:
    using Settle = frame::Deferred<CutoutAnswer>::Settle;

    // Whether the caller is the first and must start the run.
    bool join(const fs::path& bundle, Settle settle)
    {
        std::lock_guard held(m_lock);
        auto [run, first] = m_waiting.try_emplace(bundle);
        run->second.push_back(std::move(settle));
        return first;
    }

    void finish(const fs::path& bundle, const CutoutAnswer& answer)
    {
        std::vector<Settle> waiting;
        {
            std::lock_guard held(m_lock);
            auto run = m_waiting.find(bundle);
            if (run == m_waiting.end())
                return;
            waiting = std::move(run->second);
            m_waiting.erase(run);
        }
        for (const Settle& settle : waiting)
            settle(answer);
    }

private:
    std::mutex m_lock;
    std::map<fs::path, std::vector<Settle>> m_waiting; // guarded by m_lock
};

CutoutRuns& cutout_runs()
{
    // Never destroyed: a run still on the pool when the process ends may finish after the
    // statics are gone.
    static CutoutRuns* const runs = new CutoutRuns;
    return *runs;
}

frame::Deferred<CutoutAnswer> answered(CutoutAnswer answer)
{
    return frame::Deferred<CutoutAnswer>([answer = std::move(answer)](frame::Deferred<CutoutAnswer>::Settle settle) { settle(answer); });
}

bool has_file(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool is_left_over_temporary(const fs::directory_entry& entry)
{
    const std::string name = entry.path().filename().string();
    return name.starts_with(temporary_prefix) && name.ends_with(temporary_suffix)
        && name.size() > temporary_prefix.size() + temporary_suffix.size();
}

// What an interrupted run left; only called while no other run for the bundle is going.
void remove_left_over_temporaries(const fs::path& bundle)
{
    std::error_code failed;
    std::vector<fs::path> left_over;
    for (fs::directory_iterator at(bundle, failed), end; !failed && at != end; at.increment(failed)) {
        if (is_left_over_temporary(*at))
            left_over.push_back(at->path());
    }
    for (const fs::path& path : left_over) {
        std::error_code not_removed;
        if (!fs::remove(path, not_removed) && not_removed)
            pellix_core::log::warn(log_target, "could not remove a left-over cut-out file",
                {{"path", path.string()}, {"err", not_removed.message()}});
    }
}

pellix_core::Result<void> cut_out(const pellix_macos_bridge::ffi::BridgeApi& bridge, bridge::EventEmitter& events, const fs::path& bundle)
{
    const fs::path output = bundle / files::camera_cutout_movie_file;
    // A run that ended between the caller's look and its turn.
    if (has_file(output))
        return {};
    remove_left_over_temporaries(bundle);
    const pellix_macos_bridge::ffi::ProgressFn progress = [&events](double fraction) {
        // A window that cannot be told is no reason to stop the work.
        (void)events.emit_plain(events::camera_cutout_progress, std::isfinite(fraction) ? Node::floating(fraction) : Node());
    };
    return pellix_macos_bridge::ffi::camera_cutout(bridge, bundle / files::camera_movie_file, output, progress);
}

} // namespace

frame::Deferred<CutoutAnswer> prepare_camera_cutout(
    state::AppState& state, const frame::BlockingPool& pool, bridge::EventEmitter& events, RecordingId id)
{
    auto record = state.library->get(id);
    if (!record)
        return answered(std::unexpected(error::command_error_from_core(record.error())));
    auto bundle = frame::trusted_bundle(*record);
    if (!bundle)
        return answered(std::unexpected(error::command_error_from_core(bundle.error())));
    if (has_file(*bundle / files::camera_cutout_movie_file))
        return answered({});
    // The emitter outlives every command; the bridge table is copied.
    return frame::Deferred<CutoutAnswer>(
        [bridge = state.flow.bridge, events = &events, pool, bundle = std::move(*bundle)](frame::Deferred<CutoutAnswer>::Settle settle) {
            if (!cutout_runs().join(bundle, std::move(settle)))
                return;
            frame::run_on_blocking_pool(pool, registry::cmd::prepare_camera_cutout::name,
                [bridge, events, bundle] { return cut_out(bridge, *events, bundle); })
                .then([bundle](CutoutAnswer answer) { cutout_runs().finish(bundle, answer); });
        });
}

} // namespace pellix_desktop_lib::commands::editor
