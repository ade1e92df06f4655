/*
 * Starts and stops the module's device captures and its key monitor, and reads devices, their
 * pixel sizes and cursor data. A started capture or monitor is an object that owns both the duty
 * to stop it and the heap cell holding the caller's closure. The module keeps the cell's address
 * and calls back through a trampoline, so the cell must outlive the module's use of it: stop()
 * ends the module's side first and frees the cell after. Key monitors also share a mutex and two
 * counters, since the module's stop does not say which monitor it means.
 */
#include "pellix_macos_bridge/capture.hpp"

#include <mutex>
#include <tuple>
#include <utility>

#include "pellix_core/domain/capture_targets_json.hpp"
#include "pellix_core/domain/device_capture_request_json.hpp"
#include "pellix_core/json/schema.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

// The number by which the module knows a capture; DeviceCapture hands it back to capture_stop
// unchanged.
struct HandleReply {
    std::intptr_t handle = 0;
};

} // namespace
} // namespace pellix_macos_bridge::ffi

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::HandleReply> {
    static constexpr TypeInfo info{"Reply", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{required("handle", &pellix_macos_bridge::ffi::HandleReply::handle)};
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::PixelSize> {
    static constexpr TypeInfo info{"Reply", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{
        required("width", &pellix_macos_bridge::ffi::PixelSize::width),
        required("height", &pellix_macos_bridge::ffi::PixelSize::height),
    };
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::CaptureDevices> {
    static constexpr TypeInfo info{"CaptureDevices", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{
        required("cameras", &pellix_macos_bridge::ffi::CaptureDevices::cameras),
        required("devices", &pellix_macos_bridge::ffi::CaptureDevices::devices),
    };
};

namespace pellix_macos_bridge::ffi {
namespace {

namespace json = pellix_core::json;
using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::capture::AudioTracks;
using pellix_core::domain::capture::DeviceCaptureRequest;

// The module runs one key monitor and its stop names none, so the back end remembers which of its
// monitors is the module's current one. Held across the module's start and stop calls, so that a
// late stop of an old monitor and the start of a new one cannot interleave.
std::mutex key_monitor_mutex;
// Zero means that no monitor is current. Numbers are handed out from 1, so no started monitor
// matches it.
std::uint64_t current_key_monitor = 0;
// Only ever counts up, even after a stop, so an old monitor's number cannot match a later one.
std::uint64_t last_key_monitor = 0;

// Ill-formed UTF-8 in the id is replaced first, as in every argument, so writing cannot fail.
std::string request_text(const std::string& device_id, AudioTracks audio)
{
    return json::to_text(DeviceCaptureRequest::of(json::repair_utf8(device_id), audio)).value();
}

} // namespace

DeviceCapture::DeviceCapture(const BridgeApi& api, std::intptr_t handle, std::unique_ptr<SampleFn> cell)
    : m_capture_stop(api.capture_stop)
    , m_handle(handle)
    , m_cell(std::move(cell))
{
}

// A null m_capture_stop marks an object with nothing to stop. The source gets it here, so its
// destructor leaves the running capture alone. The handle may stay behind, as it is not used
// without the function.
DeviceCapture::DeviceCapture(DeviceCapture&& other) noexcept
    : m_capture_stop(std::exchange(other.m_capture_stop, nullptr))
    , m_handle(other.m_handle)
    , m_cell(std::move(other.m_cell))
{
}

DeviceCapture& DeviceCapture::operator=(DeviceCapture&& other) noexcept
{
    if (this != &other) {
        // The capture held so far must end before its handle and cell are overwritten, or nothing
        // could stop it any more.
        stop();
        m_capture_stop = std::exchange(other.m_capture_stop, nullptr);
        m_handle = other.m_handle;
        m_cell = std::move(other.m_cell);
    }
    return *this;
}

DeviceCapture::~DeviceCapture()
{
    stop();
}

// Can be called repeatedly: the pointer is cleared by the first call, so the module is told once.
// The cell is freed last because the module holds its address until capture_stop has been called.
void DeviceCapture::stop() noexcept
{
    if (m_capture_stop != nullptr)
        std::exchange(m_capture_stop, nullptr)(m_handle);
    m_cell.reset();
}

Result<DeviceCapture> start_device_capture(
    const BridgeApi& api, const std::string& device_id, AudioTracks audio, SampleFn on_sample)
{
    auto* capture_start = PELLIX_TRY(require(api.capture_start, "pellix_capture_start"));
    // Checked before the start, so that no capture begins that could not be stopped.
    PELLIX_TRY(require(api.capture_stop, "pellix_capture_stop"));
    // On the heap, so the address given to the module stays the same when the DeviceCapture that
    // owns the cell is moved.
    auto cell = std::make_unique<SampleFn>(std::move(on_sample));
    const std::string request = request_text(device_id, audio);
    // sample_trampoline casts the context back to SampleFn, so the cell must hold exactly that
    // type.
    char* reply = capture_start(request.c_str(), &sample_trampoline, cell.get());
    // On failure the cell goes with this frame; the module was told nothing it must stop.
    const HandleReply started = PELLIX_TRY(decode_bridge_reply<HandleReply>(api, reply));
    return DeviceCapture(api, started.handle, std::move(cell));
}

Result<PixelSize> device_dimensions(const BridgeApi& api, const std::string& device_id)
{
    auto* dimensions = PELLIX_TRY(require(api.device_dimensions, "pellix_device_dimensions"));
    // A C string would end at the NUL and name another device: "cam", NUL, "2" would be read as
    // "cam".
    if (device_id.find('\0') != std::string::npos)
        return std::unexpected(CoreError::invalid_input("bad device id"));
    return decode_bridge_reply<PixelSize>(api, dimensions(device_id.c_str()));
}

KeyMonitor::KeyMonitor(const BridgeApi& api, std::uint64_t generation, std::unique_ptr<KeyFn> cell)
    : m_keys_stop(api.keys_stop)
    , m_generation(generation)
    , m_cell(std::move(cell))
{
}

// As with DeviceCapture, the null function pointer left in the source makes its stop() skip the
// module and the mutex.
KeyMonitor::KeyMonitor(KeyMonitor&& other) noexcept
    : m_keys_stop(std::exchange(other.m_keys_stop, nullptr))
    , m_generation(std::exchange(other.m_generation, 0))
    , m_cell(std::move(other.m_cell))
{
}

KeyMonitor& KeyMonitor::operator=(KeyMonitor&& other) noexcept
{
    if (this != &other) {
        stop();
        m_keys_stop = std::exchange(other.m_keys_stop, nullptr);
        m_generation = std::exchange(other.m_generation, 0);
        m_cell = std::move(other.m_cell);
    }
    return *this;
}

KeyMonitor::~KeyMonitor()
{
    stop();
}

// Stops the module only if this monitor is still its current one. Example: monitor 1 starts, then
// monitor 2, so the current number is 2; a late stop of 1 finds 2 != 1 and only frees its own
// cell, and monitor 2 goes on.
void KeyMonitor::stop() noexcept
{
    if (m_keys_stop != nullptr) {
        const std::lock_guard lock(key_monitor_mutex);
        if (current_key_monitor == m_generation) {
            m_keys_stop();
            current_key_monitor = 0;
        }
        m_keys_stop = nullptr;
    }
    m_cell.reset();
}

// Gives no reason for a failure: a missing function and a refused start both yield nullopt. Both
// functions are required up front, since a monitor without a stop could not be ended.
std::optional<KeyMonitor> start_key_monitor(const BridgeApi& api, KeyFn on_key)
{
    if (api.keys_start == nullptr || api.keys_stop == nullptr)
        return std::nullopt;
    auto cell = std::make_unique<KeyFn>(std::move(on_key));
    const std::lock_guard lock(key_monitor_mutex);
    // The module stops any earlier monitor when it starts this one.
    const std::uint64_t generation = ++last_key_monitor;
    // Set before the call, which ends the earlier monitor; from here that one's stop() no longer
    // reaches the module.
    current_key_monitor = generation;
    // Only the lowest bit of the answer counts. After a refusal the module is stopped before the
    // cell, whose address it was given, is freed on return.
    if ((api.keys_start(&key_trampoline, cell.get()) & 1) == 0) {
        api.keys_stop();
        current_key_monitor = 0;
        return std::nullopt;
    }
    // The temporary is moved into the optional and destroyed while the lock is still held. This
    // works because a moved-from monitor's stop() does not lock; locking this mutex twice in one
    // thread would hang.
    return KeyMonitor(api, generation, std::move(cell));
}

Result<CaptureDevices> capture_devices(const BridgeApi& api)
{
    auto* list = PELLIX_TRY(require(api.capture_devices, "pellix_capture_devices"));
    return decode_bridge_reply<CaptureDevices>(api, list());
}

Result<std::vector<pellix_core::domain::editor::CursorSprite>> cursor_sprites(const BridgeApi& api)
{
    auto* sprites = PELLIX_TRY(require(api.cursor_sprites, "pellix_cursor_sprites"));
    // The sprites have their own reader, so the null reply is turned into an error here rather
    // than by decode_bridge_reply.
    const std::optional<std::string> text = take_bridge_string(api, sprites());
    if (!text)
        return std::unexpected(CoreError::platform("bridge returned nothing"));
    return pellix_core::domain::editor::read_cursor_sprites(*text);
}

// Returns -1 when the module lacks the function, so a caller needs no error path for it.
std::int32_t cursor_kind(const BridgeApi& api)
{
    return api.cursor_kind == nullptr ? -1 : api.cursor_kind();
}

} // namespace pellix_macos_bridge::ffi
