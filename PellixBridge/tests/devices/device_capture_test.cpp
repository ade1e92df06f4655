// The device exports as the back end calls them, driven by the synthetic sources that stand in for
// a camera and a cable-connected device on machines that have neither.

#include "PellixBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "pellix_core/log/log.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_platform/pulse/audio_timeline.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using pellix_core::time::host_time_ns;
using pellix_platform::pulse::AudioTimeline;
using pellix_testing::ScopedEnvironment;

// Both ids share the prefix `pellix-test-`, which the listing test uses to tell a synthetic camera
// from a real one. They are known to the module while PELLIX_TEST_DEVICES is "1"; without it they
// are unknown ids like any other.
constexpr const char* camera_id = "pellix-test-camera";
constexpr const char* device_id = "pellix-test-device";


// The reply as JSON, the module's text released at once, as the back end does.
json take_reply(char* reply)
{
    // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
    // functions. A null reply therefore fails the test here and comes back as JSON null, which the
    // callers' checks for an object or a key then reject.
    EXPECT_NE(reply, nullptr);
    if (reply == nullptr)
        return nullptr;
    // The third argument turns parse exceptions off: text that is not JSON gives a discarded
    // value, so the line that frees the reply is still reached. The parsed value holds its own
    // copies and stays usable after that.
    json parsed = json::parse(reply, nullptr, false);
    pellix_string_free(reply);
    return parsed;
}

std::string request(const std::string& id, bool device_audio = false, bool microphone = false)
{
    // Built through the JSON library so that the id is quoted and escaped. All three fields are
    // written even when false; the tests for missing or mistyped fields write their text by hand.
    return json{{"deviceId", id}, {"deviceAudio", device_audio}, {"microphone", microphone}}.dump();
}

std::vector<std::string> ids_of(const json& list)
{
    std::vector<std::string> ids;
    // `at` throws when an entry has no id, so a malformed list fails the test instead of yielding
    // a shorter list of ids.
    for (const json& entry : list)
        ids.push_back(entry.at("id").get<std::string>());
    return ids;
}

bool has_video_nodes()
{
    // With the error code, a /dev that is missing or cannot be read ends the loop and counts as
    // having no nodes; without it the iterator would throw.
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/dev", error), end; !error && entry != end; entry.increment(error)) {
        // The name alone decides, so a video node that is no camera counts too. That errs on the
        // mild side: the caller then compares the synthetic cameras and ignores the others.
        if (entry->path().filename().string().starts_with("video"))
            return true;
    }
    return false;
}

// What a callback saw of one sample, copied while it was valid.
struct Seen {
    // 0 is a picture, 1 the device's own audio and 2 the microphone; -1 means not filled in.
    std::int32_t kind = -1;
    std::int64_t pts_ns = 0;
    std::int64_t received_ns = 0;
    // A shallow copy: the numbers stay good, but the plane and audio pointers in it must not be
    // followed once the callback has returned. What the tests need from that memory is in the hash
    // and in `audio`.
    pellix_sample header{};
    std::uint64_t first_row_hash = 0; // to tell frames apart
    std::vector<float> audio; // first channel
};

// Counts and keeps every sample a capture delivers, and notices callbacks that overlap.
class Receiver {
public:
    static void callback(std::int32_t kind, const void* sample, void* context)
    {
        // The context is the Receiver's address as given to pellix_capture_start, so the Receiver
        // has to stay in place and outlive the capture.
        static_cast<Receiver*>(context)->receive(kind, *static_cast<const pellix_sample*>(sample));
    }

    std::vector<Seen> seen() const
    {
        // Returns a copy, so the caller can walk the list without the lock while samples are still
        // arriving.
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    // Counts callbacks that are finished, `on_sample` included. A sample is stored before it is
    // counted, so after `wait_for(5, ...)` succeeds, `seen()` holds at least five entries.
    std::size_t count() const { return m_calls.load(); }
    bool overlapped() const { return m_overlapped.load(); }

    std::vector<Seen> of_kind(std::int32_t kind) const
    {
        std::vector<Seen> matching;
        // `seen()` hands over a temporary copy that lives until the loop ends. Moving entries out
        // of it saves a second copy of the audio and leaves the stored list intact.
        for (Seen& entry : seen()) {
            if (entry.kind == kind)
                matching.push_back(std::move(entry));
        }
        return matching;
    }

    // Waits up to `bound` for `calls` callbacks.
    bool wait_for(std::size_t calls, std::chrono::milliseconds bound) const
    {
        auto deadline = std::chrono::steady_clock::now() + bound;
        while (count() < calls && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        // The count is read once more after the loop, so a callback that finishes right at the
        // deadline still counts.
        return count() >= calls;
    }

    // Set it before the capture starts: it is read without a lock on the delivering thread. It
    // runs after the sample is stored and with the mutex released, so it may call `seen()` or take
    // its time.
    std::function<void(const pellix_sample&)> on_sample; // runs inside the callback

private:
    void receive(std::int32_t kind, const pellix_sample& sample)
    {
        // `fetch_add` returns the number of callbacks already inside. One alone gets 0; a second
        // that enters before the first has left gets 1 and sets the flag, which then stays set.
        if (m_inside.fetch_add(1) != 0)
            m_overlapped = true;
        Seen entry;
        entry.kind = kind;
        entry.pts_ns = sample.pts.value;
        entry.received_ns = host_time_ns();
        entry.header = sample;
        if (sample.media_type == PELLIX_MEDIA_VIDEO && sample.planes[0] != nullptr) {
            // FNV-1a: a sum would not see bars that scroll.
            entry.first_row_hash = 14695981039346656037ull;
            // Reads `width` bytes of the first plane. In NV12 that is the brightness of the first
            // row, one byte per pixel, without any padding that may follow it.
            for (int x = 0; x < sample.width; ++x)
                entry.first_row_hash = (entry.first_row_hash ^ sample.planes[0][x]) * 1099511628211ull;
        }
        if (sample.media_type == PELLIX_MEDIA_AUDIO && sample.sample_format == PELLIX_SAMPLE_F32) {
            const auto* values = reinterpret_cast<const float*>(sample.audio_data);
            // The channels are interleaved, so the first channel of a frame lies at `frame *
            // channels`: with two channels, frame 3 is at index 6.
            for (int frame = 0; frame < sample.frame_count; ++frame)
                entry.audio.push_back(values[frame * sample.channels]);
        }
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(std::move(entry));
        }
        if (on_sample)
            on_sample(sample);
        ++m_calls;
        m_inside.fetch_sub(1);
    }

    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::atomic<std::size_t> m_calls{0};
    std::atomic<int> m_inside{0};
    std::atomic<bool> m_overlapped{false};
};

// A started capture and the receiver it delivers to; stopped at the end of the scope.
class RunningCapture {
public:
    explicit RunningCapture(const std::string& request_text)
    {
        // Samples can arrive before this call returns. `receiver` is already constructed by then,
        // but `handle` may still be 0.
        json reply = take_reply(pellix_capture_start(request_text.c_str(), &Receiver::callback, &receiver));
        if (reply.is_object() && reply.contains("handle"))
            handle = reply["handle"].get<std::intptr_t>();
        else
            ADD_FAILURE() << "capture did not start: " << reply.dump();
    }
    ~RunningCapture() { pellix_capture_stop(handle); }
    // A copy would stop the same capture a second time, and its own receiver would get no samples,
    // since the module holds the address of the first one.
    RunningCapture(const RunningCapture&) = delete;
    RunningCapture& operator=(const RunningCapture&) = delete;

    Receiver receiver;
    // Remains 0 when the start failed. Handles begin at 1, so stopping 0 in the destructor does
    // nothing.
    std::intptr_t handle = 0;
};

// Switches the synthetic sources on for the whole test and clears the failure variable, so that a
// value inherited from the shell cannot end a camera early. Tests that need the sources off use
// plain TEST.
class DeviceCapture : public testing::Test {
protected:
    ScopedEnvironment m_test_devices{"PELLIX_TEST_DEVICES", "1"};
    ScopedEnvironment m_no_failure{"PELLIX_TEST_CAMERA_FAIL_AFTER", std::nullopt};
};

// ---- Listing ------------------------------------------------------------------------------------

TEST(DeviceList, SyntheticSourcesOnlyWhenTheVariableIsOne)
{
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::vector<std::string> synthetic_cameras;
        std::vector<std::string> synthetic_devices;
    };
    const Case cases[] = {
        {"unset", std::nullopt, {}, {}},
        {"off", "0", {}, {}},
        {"anything but 1", "yes", {}, {}},
        {"on", "1", {camera_id}, {device_id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment variable("PELLIX_TEST_DEVICES", c.variable);
        json reply = take_reply(pellix_capture_devices());
        ASSERT_TRUE(reply.is_object());
        // Exactly the two lists and nothing else, so an added error or warning key fails here.
        ASSERT_EQ(reply.size(), 2u) << reply.dump();
        std::vector<std::string> cameras = ids_of(reply.at("cameras"));
        // Only a machine without real cameras lets the whole list be compared.
        if (has_video_nodes())
            std::erase_if(cameras, [](const std::string& id) { return !id.starts_with("pellix-test-"); });
        EXPECT_EQ(cameras, c.synthetic_cameras);
        // Linux has no cable-connected device capture: only the synthetic device is ever listed.
        EXPECT_EQ(ids_of(reply.at("devices")), c.synthetic_devices);
    }
}

TEST_F(DeviceCapture, ListedEntriesHaveTheirNames)
{
    json reply = take_reply(pellix_capture_devices());
    EXPECT_EQ(reply["devices"], json::parse(R"([{"id":"pellix-test-device","name":"Pellix Test Device"}])"));
    // Real cameras may come first, so the synthetic one is looked for at the end of the list. The
    // devices above can be compared whole.
    EXPECT_EQ(reply["cameras"].back(), json::parse(R"({"id":"pellix-test-camera","name":"Pellix Test Camera"})"));
}

TEST_F(DeviceCapture, DimensionsOfListedIdsOnly)
{
    struct Case {
        const char* name;
        const char* id;
        json expected;
    };
    const Case cases[] = {
        {"the synthetic camera", camera_id, {{"width", 1280}, {"height", 720}}},
        {"the synthetic device keeps its odd size", device_id, {{"width", 1179}, {"height", 2556}}},
        // Ids are looked up, never opened: paths and URLs are unknown ids like any other.
        {"an unknown id", "no-such-camera", {{"error", "device not found"}}},
        {"a node path", "/dev/video0", {{"error", "device not found"}}},
        {"a URL", "file:/etc/passwd", {{"error", "device not found"}}},
        {"a filter graph", "lavfi:testsrc", {{"error", "device not found"}}},
        {"an empty id", "", {{"error", "device not found"}}},
        {"no id at all", nullptr, {{"error", "device not found"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(take_reply(pellix_device_dimensions(c.id)), c.expected);
    }
}

// Not on the DeviceCapture fixture, which would switch the sources on. The two exports word the
// same failure differently: a short text for the dimensions, a question to the user for the start.
TEST(DeviceList, SyntheticIdsAreUnknownWithoutTheVariable)
{
    ScopedEnvironment variable("PELLIX_TEST_DEVICES", std::nullopt);
    EXPECT_EQ(take_reply(pellix_device_dimensions(camera_id)), json({{"error", "device not found"}}));
    Receiver receiver;
    EXPECT_EQ(take_reply(pellix_capture_start(request(camera_id).c_str(), &Receiver::callback, &receiver)),
        json({{"error", "Device not found. Is it connected and unlocked?"}}));
}

// ---- Starting -----------------------------------------------------------------------------------

TEST_F(DeviceCapture, RefusedRequestsStartNothing)
{
    struct Case {
        const char* name;
        const char* request;
        const char* error;
    };
    const Case cases[] = {
        // Not a capture request
        {"no text", nullptr, "invalid capture request"},
        {"not JSON", "deviceId=pellix-test-camera", "invalid capture request"},
        {"an array", R"([{"deviceId":"pellix-test-camera"}])", "invalid capture request"},
        {"no deviceId", R"({"deviceAudio":false,"microphone":false})", "invalid capture request"},
        {"a numeric deviceId", R"({"deviceId":7,"deviceAudio":false,"microphone":false})", "invalid capture request"},
        {"a textual flag", R"({"deviceId":"pellix-test-camera","deviceAudio":"yes","microphone":false})",
            "invalid capture request"},
        {"a numeric flag", R"({"deviceId":"pellix-test-camera","deviceAudio":false,"microphone":1})",
            "invalid capture request"},
        {"a null flag", R"({"deviceId":"pellix-test-camera","deviceAudio":null})", "invalid capture request"},
        // Ids that are not listed, however they look
        {"an unknown id", R"({"deviceId":"no-such-camera","deviceAudio":false,"microphone":false})",
            "Device not found. Is it connected and unlocked?"},
        {"a node path", R"({"deviceId":"/dev/video0","deviceAudio":false,"microphone":false})",
            "Device not found. Is it connected and unlocked?"},
        {"a URL", R"({"deviceId":"http://example.com/cam.mjpeg","deviceAudio":false,"microphone":false})",
            "Device not found. Is it connected and unlocked?"},
        {"a piped input", R"({"deviceId":"pipe:0","deviceAudio":false,"microphone":false})",
            "Device not found. Is it connected and unlocked?"},
    };
    // Shared by all the cases, so a callback from any of the refused requests shows up in the one
    // count at the end.
    Receiver receiver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(take_reply(pellix_capture_start(c.request, &Receiver::callback, &receiver)), json({{"error", c.error}}));
    }
    // Time for a capture that was started in spite of the error to show itself: at 20 frames a
    // second, the least the camera test accepts, 100 ms has room for two.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(receiver.count(), 0u);
}

// Uses the device because it has audio: if a missing `deviceAudio` were taken as true, samples of
// kind 1 would arrive. With the camera the test would pass either way. A flag that is present but
// null is refused, as the cases above show.
TEST_F(DeviceCapture, MissingFlagsAreFalse)
{
    RunningCapture capture(R"({"deviceId":"pellix-test-device"})");
    ASSERT_TRUE(capture.receiver.wait_for(5, 2s));
    EXPECT_TRUE(capture.receiver.of_kind(1).empty());
}

TEST_F(DeviceCapture, HandlesCountUpAndAreNeverReused)
{
    Receiver receiver;
    json first = take_reply(pellix_capture_start(request(camera_id).c_str(), &Receiver::callback, &receiver));
    ASSERT_TRUE(first.contains("handle")) << first.dump();
    const auto handle = first["handle"].get<std::intptr_t>();
    // Other tests in the same process may have started captures before, so the first handle is a
    // lower bound here and the later one is checked relative to it.
    EXPECT_GE(handle, 1);
    pellix_capture_stop(handle);

    // A failed start takes no number.
    take_reply(pellix_capture_start(request("no-such-camera").c_str(), &Receiver::callback, &receiver));
    json second = take_reply(pellix_capture_start(request(camera_id).c_str(), &Receiver::callback, &receiver));
    ASSERT_TRUE(second.contains("handle")) << second.dump();
    // With a first handle of 7, the refused start in between must leave the count alone and this
    // one must get 8. Getting 7 would mean a reused number, 9 that the failure used one up.
    EXPECT_EQ(second, json({{"handle", handle + 1}}));
    pellix_capture_stop(handle + 1);
}

// ---- Stopping -----------------------------------------------------------------------------------

TEST_F(DeviceCapture, NoCallbackAfterStopReturns)
{
    Receiver receiver;
    std::atomic<bool> inside{false};
    // A slow callback shows that stop waits for the one that is running.
    receiver.on_sample = [&inside](const pellix_sample&) {
        // True for the full 30 ms of the callback, so a stop that returned in the middle of one
        // would be caught by the check right after it.
        inside = true;
        std::this_thread::sleep_for(30ms);
        inside = false;
    };
    json reply = take_reply(pellix_capture_start(request(camera_id).c_str(), &Receiver::callback, &receiver));
    ASSERT_TRUE(reply.contains("handle"));
    ASSERT_TRUE(receiver.wait_for(3, 2s));
    pellix_capture_stop(reply["handle"].get<std::intptr_t>());
    EXPECT_FALSE(inside.load());
    const std::size_t calls = receiver.count();
    // Several frame intervals, long enough for a source that is still running to raise the count.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(receiver.count(), calls);
}

TEST_F(DeviceCapture, UnknownAndStoppedHandlesAreIgnored)
{
    RunningCapture capture(request(camera_id));
    // Makes sure the capture is really delivering before the stray stops, so that the later check
    // compares like with like.
    ASSERT_TRUE(capture.receiver.wait_for(1, 2s));
    // Zero, a negative number and one far above the latest handle. As handles count up, the last
    // cannot belong to another running capture.
    for (std::intptr_t unknown : {std::intptr_t{0}, std::intptr_t{-1}, capture.handle + 1000})
        pellix_capture_stop(unknown);
    // Stopping others left this capture running.
    const std::size_t calls = capture.receiver.count();
    EXPECT_TRUE(capture.receiver.wait_for(calls + 3, 2s));
    // Twice on purpose, and a third time in the destructor: stopping a capture that has already
    // ended must be harmless.
    pellix_capture_stop(capture.handle);
    pellix_capture_stop(capture.handle);
}

TEST_F(DeviceCapture, StopFromItsOwnCallbackIsRefusedWithoutDeadlock)
{
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink scoped(sink);
    Receiver receiver;
    // Atomic because the callback thread reads it while this thread may still be waiting for the
    // start to return. Until the handle is stored, the callback sees 0 and leaves without trying
    // to stop.
    std::atomic<std::intptr_t> handle{0};
    std::atomic<bool> returned{false};
    receiver.on_sample = [&](const pellix_sample&) {
        if (returned || handle == 0)
            return;
        pellix_capture_stop(handle);
        // Reached only if the stop came back. It also keeps a later callback from asking again.
        returned = true;
    };
    json reply = take_reply(pellix_capture_start(request(camera_id).c_str(), &Receiver::callback, &receiver));
    ASSERT_TRUE(reply.contains("handle"));
    handle = reply["handle"].get<std::intptr_t>();

    // The wait has a limit, so a stop that blocks inside its callback fails the assertion below
    // instead of holding this loop forever.
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!returned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(returned.load());
    // It could not wait for itself, but nothing is delivered after the callback that asked.
    const std::size_t calls = receiver.count();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(receiver.count(), calls);
    bool noted = false;
    for (const auto& record : sink->records())
        noted = noted || record.message == "capture stop refused inside its own sample callback";
    EXPECT_TRUE(noted);
    // The refused stop could not wait for its own callback, so the capture is stopped once more
    // from this thread before `receiver` goes out of scope.
    pellix_capture_stop(handle);
}

// ---- Samples ------------------------------------------------------------------------------------

TEST_F(DeviceCapture, CameraFramesArriveAtItsRateOnTheHostClock)
{
    RunningCapture capture(request(camera_id));
    std::this_thread::sleep_for(1s);
    // Stopped before the list is read, so that the frames and the count compared below are both
    // final.
    pellix_capture_stop(capture.handle);

    std::vector<Seen> frames = capture.receiver.of_kind(0);
    EXPECT_EQ(frames.size(), capture.receiver.count()) << "the camera has no audio";
    // A second at about 30 frames. The lower limit leaves room for a slow start or a loaded
    // machine; the upper one catches a source that does not pace itself.
    EXPECT_GE(frames.size(), 20u);
    EXPECT_LE(frames.size(), 32u);
    EXPECT_FALSE(capture.receiver.overlapped());
    for (std::size_t index = 0; index < frames.size(); ++index) {
        SCOPED_TRACE(index);
        const Seen& frame = frames[index];
        EXPECT_EQ(frame.header.width, 1280);
        EXPECT_EQ(frame.header.height, 720);
        EXPECT_EQ(frame.header.pixel_format, PELLIX_PIX_NV12);
        EXPECT_EQ(frame.header.media_type, PELLIX_MEDIA_VIDEO);
        EXPECT_TRUE(frame.header.valid && frame.header.data_ready);
        // With a billion units per second the raw value is already nanoseconds, which is why
        // `Seen::pts_ns` takes it without converting.
        EXPECT_EQ(frame.header.pts.timescale, 1'000'000'000);
        EXPECT_TRUE(frame.header.pts.flags & PELLIX_TIME_VALID);
        // Stamped when it was made, on the same clock the back end reads: a time on another clock
        // or from another start would be off by far more than a loaded machine delays a frame.
        EXPECT_LE(frame.pts_ns, frame.received_ns);
        EXPECT_LT(frame.received_ns - frame.pts_ns, 2'000'000'000);
        if (index > 0) {
            EXPECT_GT(frame.pts_ns, frames[index - 1].pts_ns);
            EXPECT_NE(frame.first_row_hash, frames[index - 1].first_row_hash) << "the pattern moves";
        }
    }
}

// A device without audio of its own, or a capture that did not ask for it, delivers pictures only.
TEST_F(DeviceCapture, DeviceAudioOnlyFromADeviceThatHasItAndWhenAsked)
{
    // `device_audio` is what the request asks for, `expects_audio` what must come of it. They
    // differ for the camera: asking it for audio is no error, the capture simply has none.
    struct Case {
        const char* name;
        const char* id;
        bool device_audio;
        bool expects_audio;
        int width;
        int height;
    };
    const Case cases[] = {
        {"the device, asked", device_id, true, true, 1179, 2556},
        {"the device, not asked", device_id, false, false, 1179, 2556},
        {"the camera has no audio", camera_id, true, false, 1280, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningCapture capture(request(c.id, c.device_audio));
        std::this_thread::sleep_for(500ms);
        pellix_capture_stop(capture.handle);
        std::vector<Seen> frames = capture.receiver.of_kind(0);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front().header.width, c.width);
        EXPECT_EQ(frames.front().header.height, c.height);
        // Both sides are booleans, so this checks presence as well as absence: audio has to arrive
        // when it is expected and stay away when it is not.
        EXPECT_EQ(capture.receiver.of_kind(1).empty(), !c.expects_audio);
        EXPECT_TRUE(capture.receiver.of_kind(2).empty());
    }
}

TEST_F(DeviceCapture, DeviceAudioIsAContinuousTone)
{
    RunningCapture capture(request(device_id, true));
    std::this_thread::sleep_for(1s);
    pellix_capture_stop(capture.handle);

    std::vector<Seen> chunks = capture.receiver.of_kind(1);
    ASSERT_GE(chunks.size(), 20u);
    std::vector<float> tone;
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        const pellix_sample& header = chunks[index].header;
        EXPECT_EQ(header.sample_rate, 48'000);
        EXPECT_EQ(header.channels, 2);
        EXPECT_EQ(header.sample_format, PELLIX_SAMPLE_F32);
        if (index > 0) {
            // Each chunk begins where the one before ended.
            const pellix_sample& before = chunks[index - 1].header;
            // For a chunk of 480 frames this adds 480 · 1,000,000,000 / 48,000 = 10,000,000 ns.
            // The count is widened first because the product does not fit in 32 bits, and
            // multiplying before dividing keeps the fraction. The tolerance of 1,000 ns is far
            // below the 20,833 ns of one frame, so a single lost or repeated frame fails.
            std::int64_t expected = chunks[index - 1].pts_ns + std::int64_t{before.frame_count} * 1'000'000'000 / 48'000;
            EXPECT_NEAR(static_cast<double>(chunks[index].pts_ns), static_cast<double>(expected), 1'000.0);
        }
        // The chunks are joined into one signal, so that a jump in the wave at a seam also counts
        // in the measurements below.
        tone.insert(tone.end(), chunks[index].audio.begin(), chunks[index].audio.end());
    }
    double energy = 0;
    std::size_t rising = 0;
    for (std::size_t index = 1; index < tone.size(); ++index) {
        energy += double{tone[index]} * tone[index];
        // Counts one upward zero crossing per period. With `<` on one side and `>=` on the other,
        // a value of exactly zero is counted once: -0.1, 0, 0.1 adds one.
        rising += tone[index - 1] < 0 && tone[index] >= 0;
    }
    // Taken from the number of samples and not from the time slept, so a late start does not shift
    // the measured pitch.
    double seconds = static_cast<double>(tone.size()) / 48'000;
    // The root mean square of a sine is its amplitude divided by √2; for an amplitude of 0.5 that
    // is about 0.354.
    EXPECT_NEAR(std::sqrt(energy / static_cast<double>(tone.size())), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(static_cast<double>(rising) / seconds, 440.0, 5.0);
}

// ---- The device going away ----------------------------------------------------------------------

TEST_F(DeviceCapture, CameraThatFailsEndsItsCallbacksCleanly)
{
    // Overrides the fixture's cleared value for this test, and has to be in place before the
    // capture starts.
    ScopedEnvironment failing("PELLIX_TEST_CAMERA_FAIL_AFTER", "5");
    // Installed before the capture, because the record looked for below is written while the
    // capture runs, when the camera gives out.
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink scoped(sink);
    RunningCapture capture(request(camera_id));
    ASSERT_TRUE(capture.receiver.wait_for(5, 2s));
    // Long enough for several more frames at the camera's rate, so the count stays at exactly 5
    // only if delivery has really ended.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(capture.receiver.count(), 5u);

    // The camera's thread ended with the camera: stop has nothing left to wait for. A stop that
    // waited on the dead device instead (a read that never returns) would not return at all.
    auto before = std::chrono::steady_clock::now();
    pellix_capture_stop(capture.handle);
    // Not a measure of speed: the limit is wide so that a loaded machine still passes.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    bool noted = false;
    // The record carries the device's display name, not its id.
    for (const auto& record : sink->records())
        noted = noted || (record.message == "capture ended by itself" && record.field("device") == "Pellix Test Camera");
    EXPECT_TRUE(noted);
}

// ---- The microphone -----------------------------------------------------------------------------

TEST_F(DeviceCapture, MicrophoneWithoutAnAudioServerFailsBeforeTheCameraOpens)
{
    // Points the audio client at a server that is not there, so the outcome does not depend on
    // whether this machine runs one.
    ScopedEnvironment server("PULSE_SERVER", pellix_testing::absent_audio_server);
    Receiver receiver;
    EXPECT_EQ(take_reply(pellix_capture_start(request(camera_id, false, true).c_str(), &Receiver::callback, &receiver)),
        json({{"error", "Pellix needs Microphone access. Allow it in Settings › Permissions."}}));
    // The refusal has to cover the whole request: the camera is available, yet no picture may
    // arrive without the microphone that was asked for.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(receiver.count(), 0u);
}

TEST_F(DeviceCapture, MicrophoneSamplesArriveThroughTheSameCapture)
{
    pellix_testing::require_audio_server();
    // Read before the start, which makes it a lower bound for the time of any sound this capture
    // may deliver.
    const std::int64_t started_ns = host_time_ns();
    // Picture, device audio and microphone together, so that the overlap check below has three
    // sources competing for one callback.
    RunningCapture capture(request(device_id, true, true));
    std::this_thread::sleep_for(1s);
    pellix_capture_stop(capture.handle);

    std::vector<Seen> microphone = capture.receiver.of_kind(2);
    // A full second would give about 100 chunks; 40 leaves room for a microphone that is slow to
    // start.
    ASSERT_GE(microphone.size(), 40u) << "10 ms chunks for about a second";
    EXPECT_FALSE(capture.receiver.of_kind(0).empty());
    EXPECT_FALSE(capture.receiver.of_kind(1).empty());
    EXPECT_FALSE(capture.receiver.overlapped()) << "one sample at a time, across all sources of a capture";
    for (std::size_t index = 0; index < microphone.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(microphone[index].header.sample_rate, 48'000);
        EXPECT_EQ(microphone[index].header.channels, 1);
        // Nothing from before the capture began, which the source may still hold. Sound that a
        // source hands out faster than real time (the test server's null input) runs ahead of
        // its reads, as in a screen recording, by no more than the timeline's lead.
        EXPECT_GE(microphone[index].pts_ns, started_ns);
        EXPECT_LE(microphone[index].pts_ns, microphone[index].received_ns + AudioTimeline::lead_ns);
        EXPECT_LT(microphone[index].received_ns - microphone[index].pts_ns, 2'000'000'000);
        if (index > 0) {
            // The times must rise, but unlike the device's tone the chunks need not join without a
            // gap.
            EXPECT_GT(microphone[index].pts_ns, microphone[index - 1].pts_ns);
        }
    }
}

} // namespace
