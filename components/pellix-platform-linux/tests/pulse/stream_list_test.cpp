/*
 * Checks the lists of playing and recording streams that a PulseAudio server reports, with the
 * owner each stream declares. Playback comes from a separate tone process, recording from a client
 * inside the test process that talks to libpulse directly. In both tests the stream is opened
 * first and then looked up, by its server index, over a second connection.
 */
#include "pellix_platform/pulse/stream_list.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include "support/pulse/test_audio.hpp"

namespace pellix_platform::pulse {
namespace {

using namespace std::chrono_literals;

auto soon()
{
    return std::chrono::steady_clock::now() + 5s;
}

// A recording client of its own, made with the flags a volume meter uses or a plain recorder's.
// It keeps its stream for as long as it lives; its loop runs only while it connects.
class RecordingClient {
public:
    enum class Kind { Recorder, PeakMeter };

    // On failure the constructor returns early or leaves the stream unready; nothing is thrown,
    // and index() is where the test finds out.
    RecordingClient(const char* source, Kind kind)
        : m_loop(pa_mainloop_new())
        , m_context(pa_context_new(pa_mainloop_get_api(m_loop), "pellix-test-recorder"))
    {
        // Without NOAUTOSPAWN libpulse could start a server of its own when none answers, and the
        // test would run against the wrong one.
        pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        if (!iterate_until([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }))
            return;
        // A meter as volume controls make one: peak detection at a few dozen values a second.
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kind == Kind::PeakMeter ? 25u : 48000u, 1};
        m_stream = pa_stream_new(m_context, "level", &spec, nullptr);
        const auto flags = kind == Kind::PeakMeter ? PA_STREAM_PEAK_DETECT : PA_STREAM_NOFLAGS;
        // The flag, not the low rate, is what asks the server for peaks. A null buffer attribute
        // leaves the buffer sizes to the server.
        pa_stream_connect_record(m_stream, source, nullptr, flags);
        iterate_until([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; });
    }

    // Taken down in the reverse order of construction: the stream belongs to the context, and the
    // context uses the loop's API until it is released. The stream is null if the context never
    // became ready.
    ~RecordingClient()
    {
        if (m_stream != nullptr) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }

    // The server assigns the index as the stream is created, so it is only asked for once the
    // stream is ready.
    std::optional<std::uint32_t> index() const
    {
        if (m_stream == nullptr || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return std::nullopt;
        return pa_stream_get_index(m_stream);
    }

private:
    // Runs the loop without blocking and sleeps a millisecond between turns, so the deadline is
    // checked even when no event arrives. State changes happen only inside pa_mainloop_iterate; a
    // plain wait for done() would never end. Returns false on timeout or when the loop fails or
    // quits.
    template <class Done>
    bool iterate_until(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || pa_mainloop_iterate(m_loop, 0, nullptr) < 0)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // The order matters: members are initialized as declared, and m_context is made from m_loop.
    pa_mainloop* m_loop;
    pa_context* m_context;
    pa_stream* m_stream = nullptr;
};

TEST(PulseStreamList, SinkInputsCarryWhatTheirClientSaysOfItself)
{
    testing::require_audio_server();
    const testing::TonePlayer zoom({.frequency = 440,
        .properties = {"application.process.binary=zoom", "application.name=Zoom", "application.id=us.zoom.test",
            "pipewire.access.portal.app_id=us.zoom.Zoom"},
        .sink = ""});
    // The player is a separate process that needs time to start and connect, hence the wait. Its
    // pid leads to the stream's index, by which the list below is searched.
    const auto index = testing::wait_for_sink_input(zoom.pid(), 10s);
    ASSERT_TRUE(index) << "the tone player's stream never appeared";

    auto connection = Connection::connect("pellix-test", 5s);
    ASSERT_TRUE(connection) << connection.error().display();
    const auto inputs = sink_inputs(**connection, soon());
    ASSERT_TRUE(inputs) << inputs.error().display();
    const auto input = std::ranges::find(*inputs, *index, &SinkInput::index);
    ASSERT_NE(input, inputs->end());
    EXPECT_TRUE(input->client.has_value());
    EXPECT_EQ(input->owner.process_id, zoom.pid());
    EXPECT_EQ(input->owner.properties.process_binary, "zoom");
    EXPECT_EQ(input->owner.properties.application_name, "Zoom");
    EXPECT_EQ(input->owner.properties.application_id, "us.zoom.test");
    EXPECT_EQ(input->owner.properties.portal_app_id, "us.zoom.Zoom");
    EXPECT_FALSE(input->corked);
}

// The two answers are independent: whether the source is a monitor follows from the source
// recorded, whether the stream is a meter from its flags. The microphone appears with both kinds
// to show that one does not imply the other.
TEST(PulseStreamList, SourceOutputsTellMonitorsAndMetersFromRecorders)
{
    testing::require_audio_server();
    struct Case {
        const char* name;
        const char* source;
        RecordingClient::Kind kind;
        bool monitor;
        bool meter;
    };
    const Case cases[] = {
        {"microphone recorder", "pellix_mic", RecordingClient::Kind::Recorder, false, false},
        {"system audio recorder", "pellix_null.monitor", RecordingClient::Kind::Recorder, true, false},
        {"microphone level meter", "pellix_mic", RecordingClient::Kind::PeakMeter, false, true},
    };
    auto connection = Connection::connect("pellix-test", 5s);
    ASSERT_TRUE(connection) << connection.error().display();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one turn of the loop, so each case's stream is closed before the next one
        // opens.
        const RecordingClient client(c.source, c.kind);
        ASSERT_TRUE(client.index()) << "the recording client could not connect";
        const auto outputs = source_outputs(**connection, soon());
        ASSERT_TRUE(outputs) << outputs.error().display();
        const auto output = std::ranges::find(*outputs, *client.index(), &SourceOutput::index);
        ASSERT_NE(output, outputs->end());
        EXPECT_EQ(output->source_is_monitor, c.monitor);
        EXPECT_EQ(output->peak_meter, c.meter);
        // The recorder runs inside this process, so the owner is the test itself, told apart by
        // its application name.
        EXPECT_EQ(output->owner.process_id, getpid());
        EXPECT_EQ(output->owner.properties.application_name, "pellix-test-recorder");
        EXPECT_FALSE(output->corked);
    }
}

} // namespace
} // namespace pellix_platform::pulse
