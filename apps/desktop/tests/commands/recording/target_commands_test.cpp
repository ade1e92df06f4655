// list_capture_targets and resize_window through the router of a set-up application, on the
// shared test X server, on a server of the test's own with openbox, and without a display; the
// windows are another process's, as other apps' windows would be.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "commands/recording/target_commands.hpp"
#include "pellix_core/domain/capture_targets_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"
#include "pellix_testing/test_window.hpp"
#include "pellix_testing/window_geometry.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

using namespace std::chrono_literals;
using pellix_core::CoreError;
using pellix_core::domain::capture::CaptureTargets;
using pellix_core::domain::capture::DisplayInfo;
using pellix_core::domain::capture::WindowInfo;
using pellix_testing::ScopedEnvironment;
using pellix_testing::TestWindow;
using pellix_testing::WindowGeometry;

// These are whole replies, compared with the answer character for character, so a changed word or
// an added JSON key fails the tests. The part before the first colon, such as "platform error",
// comes from the kind of error and the rest is its message; the last test of the file compares the
// same errors as values.
const std::string refused_size = R"({"message":"platform error: the app didn't accept that window size"})";
const std::string window_gone = R"({"message":"not found: that window has closed or moved to another workspace"})";
const std::string needs_x11 = R"({"message":"permission denied: Resizing other apps' windows needs an X11 session. )"
                              R"(Log in with an X11 (Xorg) session to use it."})";

// Turns an answer into typed targets in three steps: outcome, JSON text, domain value. A parse or
// read that fails records a failure with the raw JSON and gives nullopt, so callers assert on the
// result before they dereference it.
std::optional<CaptureTargets> targets_of(const Answer& answer)
{
    // A non-fatal check: a rejected answer is still parsed below, so the log shows both the
    // outcome and what the text held.
    EXPECT_EQ(answer.outcome, bridge::ReplyOutcome::Resolve) << answer.json;
    auto tree = pellix_core::json::parse(answer.json);
    if (!tree) {
        ADD_FAILURE() << tree.error().message() << ": " << answer.json;
        return std::nullopt;
    }
    auto targets = pellix_core::json::read<CaptureTargets>(*tree);
    if (!targets) {
        ADD_FAILURE() << targets.error().message() << ": " << answer.json;
        return std::nullopt;
    }
    return std::move(*targets);
}

// The pointer goes into the vector of `targets`, so it holds only while that object lives and its
// windows are unchanged. An id that is not listed gives null.
const WindowInfo* listed(const CaptureTargets& targets, std::uint32_t id)
{
    for (const WindowInfo& window : targets.windows) {
        if (window.id == id)
            return &window;
    }
    return nullptr;
}

// The sizes come as text and go into the JSON without quotes, so a case decides how its number is
// spelled: 7, "800" and "0.4" give {"windowId":7,"width":800,"height":0.4}. Doubled braces are
// fmt's escape for one brace.
std::string resize_arguments(std::uint32_t id, std::string_view width, std::string_view height)
{
    return fmt::format(R"({{"windowId":{},"width":{},"height":{}}})", id, width, height);
}

// Reads the variable anew at each call, so under a DISPLAY override it names the overriding
// server. It must be set: getenv gives null for an unset variable, and a string cannot be built
// from null.
std::string display_name() { return std::getenv("DISPLAY"); }

TEST(ListCaptureTargets, TheSharedServersDisplayAndAnotherAppsWindow)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    // One window serves both cases, while each case starts an application of its own.
    auto window = TestWindow::start(640, 480, "Pellix targets window");
    ASSERT_TRUE(window) << window.error();
    struct Case {
        const char* name;
        std::optional<std::string> test_devices;
        std::vector<std::string> cameras;
    };
    const Case cases[] = {
        {"no cameras on the test machine", std::nullopt, {}},
        {"the module's synthetic camera", "1", {"pellix-test-camera"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the application starts and, being declared earlier, ended after the
        // application is destroyed. An empty optional stands for the variable being unset.
        ScopedEnvironment devices("PELLIX_TEST_DEVICES", c.test_devices);
        auto app = CommandApp::start();
        ASSERT_TRUE(app);

        auto targets = targets_of(app->invoke("list_capture_targets"));
        ASSERT_TRUE(targets);
        ASSERT_FALSE(targets->displays.empty());
        // A reference into `targets`, taken only after the list is known not to be empty. The main
        // display is expected to come first, not merely to be somewhere in the list.
        const DisplayInfo& main = targets->displays.front();
        EXPECT_EQ(main.name, "Main display");
        EXPECT_TRUE(main.is_main);
        EXPECT_EQ(main.width, 1920);
        EXPECT_EQ(main.height, 1080);
        // Looked up by id rather than by position or count, since a shared server can hold other
        // windows too.
        const WindowInfo* found = listed(*targets, window->id());
        ASSERT_NE(found, nullptr) << "the test window is not among " << targets->windows.size();
        EXPECT_EQ(found->title, "Pellix targets window");
        EXPECT_EQ(found->width, 640);
        EXPECT_EQ(found->height, 480);
        // The ids are gathered so that the whole list is compared: an extra camera fails as well
        // as a missing one, and the first case demands none.
        std::vector<std::string> cameras;
        for (const auto& camera : targets->cameras)
            cameras.push_back(camera.id);
        EXPECT_EQ(cameras, c.cameras);
    }
}

TEST(ListCaptureTargets, TwoCallsAtOnceEachGetTheirListing)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    auto app = CommandApp::start();
    ASSERT_TRUE(app);

    // Both calls are sent before either is waited for, so the second is made without the first's
    // answer having been collected.
    const PendingCall first = app->send("list_capture_targets");
    const PendingCall second = app->send("list_capture_targets");
    // The list holds pointers, which spares copying the pending calls.
    for (const PendingCall* call : {&first, &second}) {
        auto targets = targets_of(app->wait(*call));
        ASSERT_TRUE(targets);
        EXPECT_FALSE(targets->displays.empty());
    }
}

// The listing's own errors, unchanged.
TEST(ListCaptureTargets, WithoutADisplayScreenRecordingIsNotAllowed)
{
    // Started before DISPLAY is changed, so the changed variable meets the listing and not the
    // start of the application.
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    struct Case {
        const char* name;
        std::optional<std::string> display;
        std::string expected;
    };
    const Case cases[] = {
        {"no display at all", std::nullopt, R"({"message":"permission denied: screen recording is not allowed"})"},
        {"a display no server answers on", pellix_testing::absent_display,
            fmt::format(R"({{"message":"permission denied: cannot connect to the X display {}"}})",
                pellix_testing::absent_display)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot before = app->snapshot();
        // Optional so that the override can be ended by hand before the scope closes.
        std::optional<ScopedEnvironment> display;
        display.emplace("DISPLAY", c.display);

        EXPECT_EQ(app->call("list_capture_targets"), c.expected);
        // The override ends first, so that both snapshots are taken outside it.
        display.reset();
        EXPECT_EQ(app->snapshot(), before);
    }
}

// Sizes sent as JSON integers are read as the floating-point sizes they declare. Under openbox the
// window is reparented and the size is asked of the window manager; a screen of ample size keeps
// openbox from moving a grown window back inside the edges.
TEST(ResizeWindow, AnotherAppsWindowTakesTheSizeWhereItIs)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    struct Case {
        const char* name;
        bool window_manager;
    };
    const Case cases[] = {{"the shared server", false}, {"openbox on a server of the test's own", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order of these declarations matters. They are destroyed in reverse: application,
        // window, override of DISPLAY, and the server last, so nothing outlives the server it is
        // on. The window is given no display name, so the override has to be in place before it
        // starts.
        std::optional<pellix_testing::PrivateDisplay> own;
        std::optional<ScopedEnvironment> on_own;
        if (c.window_manager) {
            auto started = pellix_testing::PrivateDisplay::start_with_window_manager({"-screen", "0", "1920x1080x24"});
            ASSERT_TRUE(started) << started.error();
            own.emplace(std::move(*started));
            on_own.emplace("DISPLAY", own->name());
        }
        auto window = TestWindow::start(320, 200, "Pellix resize target");
        ASSERT_TRUE(window) << window.error();
        // Without a window manager there is nothing to wait for, so the shared server skips this.
        if (own) {
            ASSERT_TRUE(pellix_testing::wait_until_managed(own->name(), window->id(), 5s));
        }
        // openbox places the window a moment after it lists it.
        std::this_thread::sleep_for(200ms);
        // Read after the pause because its x and y are the expected position below. Read earlier,
        // openbox's own placement would look like a move made by the resize.
        const auto before = pellix_testing::window_geometry(display_name(), window->id());
        ASSERT_TRUE(before);
        auto app = CommandApp::start();
        ASSERT_TRUE(app);

        EXPECT_EQ(app->call("resize_window", resize_arguments(window->id(), "800", "600")), "null");
        EXPECT_EQ(pellix_testing::window_geometry(display_name(), window->id()),
            (WindowGeometry{before->x, before->y, 800, 600}));
    }
}

// A table whose resize function counts its calls around the module's own.
std::atomic<int> resize_calls{0};
// Has the signature of the module's function, so its address can stand in the bridge's table. A
// plain function pointer carries no state, hence the counter at namespace scope; being atomic, it
// also counts calls from another thread correctly.
std::int32_t counted_resize(std::uint32_t window_id, double width, double height)
{
    // Counted before the call is passed on, so a resize the module refuses counts too.
    ++resize_calls;
    return pellix_resize_window(window_id, width, height);
}

TEST(ResizeWindow, RefusalsLeaveTheWindowAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    auto window = TestWindow::start(320, 200, "Pellix resize target");
    ASSERT_TRUE(window) << window.error();
    auto closed = TestWindow::start(320, 200, "Pellix closed window");
    ASSERT_TRUE(closed) << closed.error();
    // Kept before the window closes, to give an id that did belong to a window and no longer does.
    const std::uint32_t closed_id = closed->id();
    closed->close();
    const auto before = pellix_testing::window_geometry(display_name(), window->id());
    ASSERT_TRUE(before);
    CommandAppOptions options;
    // Replaced in the options before the start, so the application is built with the counting
    // function.
    options.bridge.resize_window = &counted_resize;
    auto app = CommandApp::start(options);
    ASSERT_TRUE(app);
    const std::uint32_t id = window->id();
    // Argument errors are answered as a bare JSON string, unlike the module's errors, which are
    // objects with a "message". The key "height" gives "invalid args `height` for command
    // `resize_window`: " followed by the reason.
    auto argument_error = [](std::string_view key, std::string_view reason) {
        return fmt::format(R"("invalid args `{}` for command `resize_window`: {}")", key, reason);
    };
    struct Case {
        const char* name;
        std::string args;
        std::string expected;
        int module_calls;
    };
    // The last number of a case tells how far the call gets: 0 when reading the arguments fails, 1
    // when the module itself refuses. The id is strict about its form: 7.0 is refused though it is
    // whole, and 4294967296 is one more than the largest 32-bit value, 4294967295.
    const std::vector<Case> cases{
        // --- arguments the module never sees ---
        {"a window id with a fraction", R"({"windowId":3.5,"width":800,"height":600})",
            argument_error("windowId", "invalid type: floating point `3.5`, expected u32"), 0},
        {"a window id written with a fraction part", R"({"windowId":7.0,"width":800,"height":600})",
            argument_error("windowId", "invalid type: floating point `7.0`, expected u32"), 0},
        {"a negative window id", R"({"windowId":-1,"width":800,"height":600})",
            argument_error("windowId", "invalid value: integer `-1`, expected u32"), 0},
        {"a window id as text", R"({"windowId":"7","width":800,"height":600})",
            argument_error("windowId", R"(invalid type: string \"7\", expected u32)"), 0},
        {"a window id beyond 32 bits", R"({"windowId":4294967296,"width":800,"height":600})",
            argument_error("windowId", "invalid value: integer `4294967296`, expected u32"), 0},
        {"no height, after the id and the width were read", fmt::format(R"({{"windowId":{},"width":800}})", id),
            argument_error("height", "command resize_window missing required key height"), 0},
        {"the first argument missing is named first", R"({"width":800})",
            argument_error("windowId", "command resize_window missing required key windowId"), 0},
        // --- sizes the module refuses ---
        {"zero", resize_arguments(id, "0", "600"), refused_size, 1},
        {"below a pixel", resize_arguments(id, "800", "0.4"), refused_size, 1},
        {"negative", resize_arguments(id, "-5", "600"), refused_size, 1},
        {"beyond the sizes of X", resize_arguments(id, "40000", "600"), refused_size, 1},
        // --- windows that are not there ---
        {"a window closed since it was listed", resize_arguments(closed_id, "800", "600"), window_gone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set back for each case, so the count below is that of a single call.
        resize_calls = 0;
        const Snapshot snapshot = app->snapshot();

        EXPECT_EQ(app->call("resize_window", c.args), c.expected);
        EXPECT_EQ(resize_calls, c.module_calls);
        // `before` is known to hold a geometry, so this also fails if the window has disappeared.
        EXPECT_EQ(pellix_testing::window_geometry(display_name(), id), before);
        EXPECT_EQ(app->snapshot(), snapshot);
    }
}

TEST(ResizeWindow, WithoutADisplayItNeedsAnX11Session)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    auto window = TestWindow::start(320, 200, "Pellix resize target");
    ASSERT_TRUE(window) << window.error();
    const auto before = pellix_testing::window_geometry(display_name(), window->id());
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const Snapshot snapshot = app->snapshot();
    // Kept while DISPLAY still names the shared server; inside the loop the variable is unset or
    // names a server that does not answer.
    const std::string shared = display_name();
    // The empty optional is the unset variable, the other an address where no server answers. Both
    // must give the same reply.
    for (const std::optional<std::string>& display : {std::optional<std::string>(), std::optional<std::string>(pellix_testing::absent_display)}) {
        SCOPED_TRACE(display.value_or("DISPLAY unset"));
        ScopedEnvironment no_display("DISPLAY", display);
        EXPECT_EQ(app->call("resize_window", resize_arguments(window->id(), "800", "600")), needs_x11);
    }
    // Asked by the kept name after the loop, so one check covers both refused calls.
    EXPECT_EQ(pellix_testing::window_geometry(shared, window->id()), before);
    EXPECT_EQ(app->snapshot(), snapshot);
}

// Calls the mapping directly, without an application or a window, so codes can be tried that are
// hard to bring about with a real window.
TEST(ResizeOutcome, EachCodeOfTheModuleItsError)
{
    struct Case {
        std::int32_t code;
        std::optional<CoreError> expected;
    };
    // An empty expectation means success, which only 0 gives here. The codes -1 and 42 share the
    // error of 3, so an unfamiliar code is reported as a refused size and not taken for success.
    const Case cases[] = {
        {0, std::nullopt},
        {1, CoreError::permission_denied(std::string(commands::recording::resize_needs_x11))},
        {2, CoreError::not_found("that window has closed or moved to another workspace")},
        {3, CoreError::platform("the app didn't accept that window size")},
        {-1, CoreError::platform("the app didn't accept that window size")},
        {42, CoreError::platform("the app didn't accept that window size")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto outcome = commands::recording::resize_outcome(c.code);
        // Success must go with an empty expectation: for code 0 both sides are true, for code 2
        // both are false.
        EXPECT_EQ(outcome.has_value(), !c.expected);
        // The error is read only when the outcome holds one; a wrong success has already been
        // reported by the check above.
        if (c.expected && !outcome) {
            EXPECT_EQ(outcome.error(), *c.expected);
        }
    }
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
