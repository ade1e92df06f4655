#pragma once

// The media module opened at run time (dlopen) on a thread of its own, for a program that would
// rather not wait for it before its main runs: the module alone brings some hundred shared
// libraries (FFmpeg's codecs, OpenCV, PocketSphinx, FFTW, …) that the dynamic loader would
// otherwise map and relocate first. `table()` waits for the load and hands out the module's
// functions as BridgeApi::linked() does; a module that cannot be opened is an error naming the
// loader's reason, never a crash.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi {

// The module's file name as the dynamic loader looks it up (the program's run path first).
inline constexpr const char* module_file_name = "libPellixBridge.so.0";

class ModuleLoad : public std::enable_shared_from_this<ModuleLoad> {
public:
    // Starts opening `file_name` on a thread of its own. When no thread can be started, it is
    // opened by the first table() instead.
    static std::shared_ptr<ModuleLoad> start(std::string file_name = module_file_name);

    // As start(), for a load made before it is begun: what holds it may ask for its table
    // before then (and opens the module itself if so). Begins at most once.
    void begin();

    // Blocks until the load has finished: the module's functions (one it lacks is left null, as
    // a fake table may), or Platform "the media module could not be loaded: {reason}".
    pellix_core::Result<BridgeApi> table();

    explicit ModuleLoad(std::string file_name);

private:
    void load();

    const std::string m_file_name;
    std::mutex m_mutex;
    std::condition_variable m_done;
    // Set once by load(); guarded by m_mutex.
    std::optional<pellix_core::Result<BridgeApi>> m_result;
    bool m_loading = false; // guarded by m_mutex
    std::atomic<bool> m_begun = false;
};

} // namespace pellix_macos_bridge::ffi
