// The menu-bar item's label during a real recording, as a StatusNotifier host reads it on a
// private session bus: the ticker rewrites it every half second from the recorder's elapsed time,
// and the recorder's idle state clears it.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "flow/capture_steps.hpp"
#include "flow/recording_flow.hpp"
#include "flow/test_app.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/status_notifier_watcher.hpp"
#include "tray/indicator_backend.hpp"
#include "tray/tray.hpp"
#include "tray/tray_ticker.hpp"

namespace pellix_desktop_lib::tray {
namespace {

using namespace std::chrono_literals;
using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;

// Runs `work` on a thread of its own while this thread serves GTK, which answers the bus.
template <class Work>
auto while_serving(Work work)
{
    auto done = std::async(std::launch::async, std::move(work));
    while (done.wait_for(0ms) != std::future_status::ready)
        g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
    return done.get();
}

TEST(TrayTitle, TicksWithTheRecordingAndClearsWhenItIsSaved)
{
    // The display outlives the bus, whose end runs GTK's main context once more.
    auto display = pellix_testing::PrivateDisplay::start();
    ASSERT_TRUE(display.has_value()) << display.error();
    auto bus = pellix_testing::SessionBusWithWatcher::start();
    ASSERT_TRUE(bus.has_value()) << bus.error();
    pellix_testing::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", (*bus)->address());
    // After the bus, which unsets DISPLAY.
    pellix_testing::ScopedEnvironment on_display("DISPLAY", display->name());
    pellix_testing::ScopedEnvironment no_test_devices("PELLIX_TEST_DEVICES", std::nullopt);
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "cannot open " << display->name();

    flow::testing::TestApp test;
    auto backend = IndicatorBackend::create({std::nullopt, "media-record"}, [](std::string) {});
    auto tray = std::make_shared<Tray>(backend, [] { return std::nullopt; });
    ASSERT_TRUE(tray->create());
    auto item = while_serving([&] { return (*bus)->wait_for_item(20s); });
    ASSERT_TRUE(item.has_value());

    asio::io_context context;
    auto work = asio::make_work_guard(context);
    start_tray_ticker(context, tray, test.app.recorder);
    std::thread ticking([&context] { context.run(); });

    flow::testing::use_capture_fps(test, 15);
    RecordingRequest request;
    request.source = CaptureSource::Display{flow::testing::first_display_id()};
    flow::begin_recording(test.app, request);
    ASSERT_EQ(test.app.recorder->status().state, RecorderState::Recording);

    // The labels read ten times a second until the third second shows, the idle one left out.
    const std::vector<std::string> labels = while_serving([&] {
        std::vector<std::string> seen;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until && (seen.empty() || seen.back() != "● 00:02")) {
            auto label = (*bus)->item_text(*item, "XAyatanaLabel");
            if (label && !label->empty() && (seen.empty() || seen.back() != *label))
                seen.push_back(*label);
            std::this_thread::sleep_for(100ms);
        }
        return seen;
    });
    EXPECT_EQ(labels, (std::vector<std::string>{"● 00:00", "● 00:01", "● 00:02"}));

    std::thread([&test] { flow::finish_recording(test.app); }).join();
    // What the event forwarder does on the idle RecorderChanged.
    tray->refresh(0, RecorderState::Idle);
    const auto cleared = while_serving([&] {
        const auto until = std::chrono::steady_clock::now() + 5s;
        auto label = (*bus)->item_text(*item, "XAyatanaLabel");
        while ((!label || !label->empty()) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(50ms);
            label = (*bus)->item_text(*item, "XAyatanaLabel");
        }
        return label;
    });
    EXPECT_EQ(cleared, "");

    work.reset();
    context.stop();
    ticking.join();
}

} // namespace
} // namespace pellix_desktop_lib::tray
