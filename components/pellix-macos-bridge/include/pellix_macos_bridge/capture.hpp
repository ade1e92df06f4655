#pragma once

// What a recording asks of the module besides the screen: capturing a camera or a cable-connected
// device, the keyboard shortcuts typed meanwhile, the devices there are, and the system pointer's
// images and current kind.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pellix_core/domain/audio_tracks.hpp"
#include "pellix_core/domain/capture_targets.hpp"
#include "pellix_core/domain/cursor_sprite.hpp"
#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/callbacks.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi {

// One running device capture. Dropping it is the only way to stop it: the module is stopped first
// (it returns once no sample callback can run any more), then the closure is freed. Must not be
// dropped from inside its own sample callback.
class DeviceCapture {
public:
    DeviceCapture(DeviceCapture&& other) noexcept;
    DeviceCapture& operator=(DeviceCapture&& other) noexcept;
    DeviceCapture(const DeviceCapture&) = delete;
    DeviceCapture& operator=(const DeviceCapture&) = delete;
    ~DeviceCapture();

    std::intptr_t handle() const { return m_handle; }

private:
    friend pellix_core::Result<DeviceCapture> start_device_capture(
        const BridgeApi&, const std::string&, pellix_core::domain::capture::AudioTracks, SampleFn);
    DeviceCapture(const BridgeApi& api, std::intptr_t handle, std::unique_ptr<SampleFn> cell);
    void stop() noexcept;

    void (*m_capture_stop)(std::intptr_t) = nullptr;
    std::intptr_t m_handle = 0;
    std::unique_ptr<SampleFn> m_cell;
};

// Starts capturing the device with `device_id`; `audio.system_audio` also delivers its own audio
// (as SystemAudio), `audio.microphone` the default microphone (as Microphone). Frames arrive as
// Screen. On any failure no capture runs, the closure is gone and the module's stop was not called.
pellix_core::Result<DeviceCapture> start_device_capture(const BridgeApi& api, const std::string& device_id,
    pellix_core::domain::capture::AudioTracks audio, SampleFn on_sample);

struct PixelSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The pixel size of the device's active video format; InvalidInput "bad device id" for an id
// holding a NUL, without asking the module.
pellix_core::Result<PixelSize> device_dimensions(const BridgeApi& api, const std::string& device_id);

// The running key monitor; the module keeps only one. Dropping the current monitor stops the
// module's monitor and then frees the closure; dropping one that a newer monitor replaced frees
// only its closure, so a late drop never stops a newer recording's monitor.
class KeyMonitor {
public:
    KeyMonitor(KeyMonitor&& other) noexcept;
    KeyMonitor& operator=(KeyMonitor&& other) noexcept;
    KeyMonitor(const KeyMonitor&) = delete;
    KeyMonitor& operator=(const KeyMonitor&) = delete;
    ~KeyMonitor();

private:
    friend std::optional<KeyMonitor> start_key_monitor(const BridgeApi&, KeyFn);
    KeyMonitor(const BridgeApi& api, std::uint64_t generation, std::unique_ptr<KeyFn> cell);
    void stop() noexcept;

    void (*m_keys_stop)() = nullptr;
    std::uint64_t m_generation = 0;
    std::unique_ptr<KeyFn> m_cell;
};

// None when the module could not watch the keyboard (without input monitoring, say); recording
// then goes on without shortcuts. Not an error.
std::optional<KeyMonitor> start_key_monitor(const BridgeApi& api, KeyFn on_key);

// The module's cameras and cable-connected devices, in its order.
struct CaptureDevices {
    std::vector<pellix_core::domain::capture::DeviceInfo> cameras;
    std::vector<pellix_core::domain::capture::DeviceInfo> devices;

    friend bool operator==(const CaptureDevices&, const CaptureDevices&) = default;
};

pellix_core::Result<CaptureDevices> capture_devices(const BridgeApi& api);

// The system pointer's images, one per kind the module could draw, in its order.
pellix_core::Result<std::vector<pellix_core::domain::editor::CursorSprite>> cursor_sprites(const BridgeApi& api);

// The index of the current system pointer among the module's cursor kinds, or -1 when it is none
// of them (also when the module cannot tell).
std::int32_t cursor_kind(const BridgeApi& api);

} // namespace pellix_macos_bridge::ffi
