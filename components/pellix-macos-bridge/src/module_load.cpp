/*
 * Opens the media module at run time and fills a BridgeApi table from it, once per ModuleLoad.
 * start() begins the work on a background thread, and table() waits for the outcome or does the
 * work itself if nobody has begun. The mutex guards m_loading and m_result, which together give
 * three states: not begun, loading and done. Once done, the outcome stays, a failure included, so
 * later calls get the same answer without another attempt.
 */
#include "pellix_macos_bridge/module_load.hpp"

#include <dlfcn.h>

#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "PellixBridge.h"

namespace pellix_macos_bridge::ffi {
namespace {

// `Function` is the header's declaration (decltype, so nothing links against the module): a slot
// whose type differs from it does not compile, as in BridgeApi::linked().
template <class Function>
void find(void* module, Function*& slot, const char* name)
{
    // dlsym gives null for a name it does not find, and the slot then stays null.
    slot = reinterpret_cast<Function*>(::dlsym(module, name));
}

// A missing function does not fail the load: its slot is null and the others remain usable. This
// lets a module that lacks some functions still serve the rest.
BridgeApi functions_of(void* module)
{
    BridgeApi api;
    find<decltype(pellix_string_free)>(module, api.string_free, "pellix_string_free");
    find<decltype(pellix_bridge_version)>(module, api.bridge_version, "pellix_bridge_version");
    find<decltype(pellix_capture_devices)>(module, api.capture_devices, "pellix_capture_devices");
    find<decltype(pellix_device_dimensions)>(module, api.device_dimensions, "pellix_device_dimensions");
    find<decltype(pellix_capture_start)>(module, api.capture_start, "pellix_capture_start");
    find<decltype(pellix_capture_stop)>(module, api.capture_stop, "pellix_capture_stop");
    find<decltype(pellix_keys_start)>(module, api.keys_start, "pellix_keys_start");
    find<decltype(pellix_keys_stop)>(module, api.keys_stop, "pellix_keys_stop");
    find<decltype(pellix_cursor_sprites)>(module, api.cursor_sprites, "pellix_cursor_sprites");
    find<decltype(pellix_cursor_kind)>(module, api.cursor_kind, "pellix_cursor_kind");
    find<decltype(pellix_permission_status)>(module, api.permission_status, "pellix_permission_status");
    find<decltype(pellix_permission_request)>(module, api.permission_request, "pellix_permission_request");
    find<decltype(pellix_open_privacy_settings)>(module, api.open_privacy_settings, "pellix_open_privacy_settings");
    find<decltype(pellix_resize_window)>(module, api.resize_window, "pellix_resize_window");
    find<decltype(pellix_audio_tracks)>(module, api.audio_tracks, "pellix_audio_tracks");
    find<decltype(pellix_mic_levels)>(module, api.mic_levels, "pellix_mic_levels");
    find<decltype(pellix_face_track)>(module, api.face_track, "pellix_face_track");
    find<decltype(pellix_video_size)>(module, api.video_size, "pellix_video_size");
    find<decltype(pellix_import_movie)>(module, api.import_movie, "pellix_import_movie");
    find<decltype(pellix_copy_audio_track)>(module, api.copy_audio_track, "pellix_copy_audio_track");
    find<decltype(pellix_convert_image)>(module, api.convert_image, "pellix_convert_image");
    find<decltype(pellix_copy_file)>(module, api.copy_file, "pellix_copy_file");
    find<decltype(pellix_translation_languages)>(module, api.translation_languages, "pellix_translation_languages");
    find<decltype(pellix_translation_status)>(module, api.translation_status, "pellix_translation_status");
    find<decltype(pellix_translate)>(module, api.translate, "pellix_translate");
    find<decltype(pellix_speech_locales)>(module, api.speech_locales, "pellix_speech_locales");
    find<decltype(pellix_transcribe)>(module, api.transcribe, "pellix_transcribe");
    find<decltype(pellix_camera_cutout)>(module, api.camera_cutout, "pellix_camera_cutout");
    find<decltype(pellix_export)>(module, api.export_job, "pellix_export");
    return api;
}

} // namespace

ModuleLoad::ModuleLoad(std::string file_name)
    : m_file_name(std::move(file_name))
{
}

// The object must be owned by a shared_ptr before begin() runs, because begin() calls
// shared_from_this().
std::shared_ptr<ModuleLoad> ModuleLoad::start(std::string file_name)
{
    auto load = std::make_shared<ModuleLoad>(std::move(file_name));
    load->begin();
    return load;
}

void ModuleLoad::begin()
{
    // Lets one caller through, however many threads call at once. The flag stays set even if the
    // thread cannot be created.
    if (m_begun.exchange(true))
        return;
    try {
        // The thread holds a shared_ptr of its own, so the object outlives the load even if the
        // caller drops it at once.
        std::thread([load = shared_from_this()] { load->load(); }).detach();
    } catch (const std::system_error&) {
        // table() opens it then.
    }
}

void ModuleLoad::load()
{
    {
        std::lock_guard locked(m_mutex);
        // The background thread and table() can both get here; the second one leaves without
        // opening anything. It may return while the first is still loading, so a caller must wait
        // for m_result.
        if (m_loading || m_result)
            return;
        m_loading = true;
    }
    // Never closed: the module's threads and callbacks may run until the process ends. Bound
    // lazily, as the loader binds linked libraries: binding every function of the module's
    // libraries now made the start slower, since the setup waits for the load anyway.
    void* module = ::dlopen(m_file_name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    // Only a starting value: both branches below replace it before it is published.
    pellix_core::Result<BridgeApi> result = BridgeApi{};
    if (module == nullptr) {
        // Read right after the failed dlopen, as another dl call could replace or clear the
        // message. If there is none, the file name is reported instead.
        const char* reason = ::dlerror();
        result = std::unexpected(pellix_core::CoreError::platform(
            fmt::format("the media module could not be loaded: {}", reason != nullptr ? reason : m_file_name)));
    } else {
        result = functions_of(module);
    }
    {
        // The lock was not held during dlopen, which can be slow. Both fields change under one
        // lock, so no waiter sees a load that is neither running nor done.
        std::lock_guard locked(m_mutex);
        m_result = std::move(result);
        m_loading = false;
    }
    m_done.notify_all();
}

pellix_core::Result<BridgeApi> ModuleLoad::table()
{
    std::unique_lock locked(m_mutex);
    // Covers a thread that could not be created or has not run yet. In the second case this call
    // does the load, and the thread later finds m_result set and returns.
    if (!m_result && !m_loading) {
        // load() takes the same mutex, which cannot be locked twice by one thread.
        locked.unlock();
        load();
        locked.lock();
    }
    // If another thread began loading while the lock was released, load() returned at once and the
    // wait happens here. If the result is already there, this does not block.
    m_done.wait(locked, [this] { return m_result.has_value(); });
    // Returns a copy, so the stored result remains for later calls.
    return *m_result;
}

} // namespace pellix_macos_bridge::ffi
