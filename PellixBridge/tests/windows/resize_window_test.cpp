/*
 * Exercises pellix_resize_window against real X windows, and the rounding of usable_size by
 * itself. The call answers 0 when the request is accepted, 1 without a reachable display, 2 when
 * the id names no window of another application and 3 for an unusable size. XClient looks at the
 * outcome over a connection of its own, so a wrong answer from the module cannot hide itself. One
 * fixture uses the display of the environment, the other starts a private display with a window
 * manager and points DISPLAY at it before it connects.
 */
#include "windows/resize_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>

#include <unistd.h>
#include <xcb/xcb.h>

#include "PellixBridge.h"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"
#include "pellix_testing/test_window.hpp"

namespace pellix_bridge::windows {
namespace {

using pellix_testing::ScopedEnvironment;
using pellix_testing::TestWindow;

// Compares unequal even to itself, so a plain range check written as two rejections would let it
// through.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// XCB hands out replies allocated with malloc, and the caller has to release them with free, not
// delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The test's own view of the server, independent of the module's wrappers.
class XClient {
public:
    // A null display name makes XCB take the one in DISPLAY.
    XClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    explicit XClient(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr))
    {
    }

    // xcb_connect returns a connection object even when it fails, so a null check would tell
    // nothing. This has to hold before root() is used, which reads the setup data of a working
    // connection.
    bool connected() const { return xcb_connection_has_error(m_connection.get()) == 0; }
    xcb_connection_t* raw() const { return m_connection.get(); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(raw())).data->root; }

    // The window's size, or none when it does not exist.
    std::optional<std::pair<int, int>> size_of(xcb_window_t window) const
    {
        // A window that does not exist gives a null reply. The error itself is dropped, as no
        // place for it is passed.
        std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
            xcb_get_geometry_reply(raw(), xcb_get_geometry(raw(), window), nullptr));
        if (!geometry)
            return std::nullopt;
        return std::pair<int, int>(geometry->width, geometry->height);
    }

    // Where the window's inside area is on the root.
    std::optional<std::pair<int, int>> position_of(xcb_window_t window) const
    {
        // Translates the window's own (0, 0) to root coordinates. The position in its geometry
        // would not do: it is relative to the parent, which under a reparenting window manager is
        // the frame and not the root.
        std::unique_ptr<xcb_translate_coordinates_reply_t, FreeReply> origin(xcb_translate_coordinates_reply(
            raw(), xcb_translate_coordinates(raw(), window, root(), 0, 0), nullptr));
        if (!origin)
            return std::nullopt;
        return std::pair<int, int>(origin->dst_x, origin->dst_y);
    }

    // Waits up to five seconds for a window manager to list `window` in _NET_CLIENT_LIST.
    bool await_client(xcb_window_t window) const
    {
        const char name[] = "_NET_CLIENT_LIST";
        // The 0 asks the server to create the atom if need be, so the wait can begin before the
        // window manager has used the name. The length leaves out the closing NUL.
        std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(
            xcb_intern_atom_reply(raw(), xcb_intern_atom(raw(), 0, sizeof name - 1, name), nullptr));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            std::unique_ptr<xcb_get_property_reply_t, FreeReply> list(xcb_get_property_reply(
                raw(), xcb_get_property(raw(), 0, root(), atom->atom, XCB_ATOM_WINDOW, 0, 1u << 16), nullptr));
            const auto* windows = list ? static_cast<const xcb_window_t*>(xcb_get_property_value(list.get())) : nullptr;
            // The length is in bytes and an id takes four, so 12 bytes are 3 windows. Without a
            // reply the pointer is null and the count 0, the search covers an empty range and the
            // loop tries again.
            const auto count = list ? xcb_get_property_value_length(list.get()) / 4 : 0;
            if (std::find(windows, windows + count, window) != windows + count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // A mapped top-level window that says it belongs to this very process.
    xcb_window_t create_own_window(std::uint32_t pid) const
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(raw())).data;
        xcb_window_t window = xcb_generate_id(raw());
        xcb_create_window(raw(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const char name[] = "_NET_WM_PID";
        std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(
            xcb_intern_atom_reply(raw(), xcb_intern_atom(raw(), 0, sizeof name - 1, name), nullptr));
        xcb_change_property(raw(), XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(raw(), window);
        // Requests are only buffered until something flushes them. Waiting for this reply sends
        // them and proves that the server has handled them, so another connection can already see
        // the window and its process id.
        std::free(xcb_get_input_focus_reply(raw(), xcb_get_input_focus(raw()), nullptr));
        return window;
    }

private:
    std::unique_ptr<xcb_connection_t, Disconnect> m_connection;
};

class ResizeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside a called function ends only that function; the wrapper makes it
        // end SetUp as well.
        ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
        ASSERT_TRUE(m_client.connected()) << "cannot open the X display " << std::getenv("DISPLAY");
    }

    // Connects while the fixture is being constructed, before SetUp runs, so DISPLAY must be set
    // by then. A failed connection is reported only in SetUp.
    XClient m_client;
};

// The window of another process gets the size and stays where it was.
void expect_resized_in_place(const XClient& client, const TestWindow& window)
{
    // Taken before the call and compared after it, so no fixed position is assumed: where the
    // window is first placed is not up to the test.
    const auto position = client.position_of(window.id());
    ASSERT_TRUE(position);

    EXPECT_EQ(pellix_resize_window(window.id(), 500, 300), 0);
    // Asked once, without waiting, so the new size must be in effect by the time the call returns.
    EXPECT_EQ(client.size_of(window.id()), std::make_pair(500, 300));
    EXPECT_EQ(client.position_of(window.id()), position);
}

TEST_F(ResizeWindowTest, AnotherProcessWindowTakesTheSize)
{
    auto window = TestWindow::start(320, 200, "Pellix resize target");
    ASSERT_TRUE(window) << window.error();
    expect_resized_in_place(m_client, *window);
}

// With a window manager the windows are reparented clients listed in _NET_CLIENT_LIST, and the
// size is asked of the window manager with _NET_MOVERESIZE_WINDOW.
class ResizeWindowUnderWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the display must run before its name can go into DISPLAY, and it is
        // through DISPLAY that the tested call finds this server.
        auto display = pellix_testing::PrivateDisplay::start_with_window_manager();
        ASSERT_TRUE(display) << display.error();
        m_display.emplace(std::move(*display));
        m_environment.emplace("DISPLAY", m_display->name());
        m_client.emplace(m_display->name());
        ASSERT_TRUE(m_client->connected());
    }

    // A window of another process, once the window manager lists it (as capture targets would).
    std::optional<TestWindow> start_managed_window(pellix_testing::SizeHints hints)
    {
        auto window = TestWindow::start(320, 200, "Pellix resize target", hints);
        // The function returns a value, so the ASSERT macros, which return nothing, cannot be used
        // here. The failure is recorded and the caller stops on the empty result.
        if (!window) {
            ADD_FAILURE() << window.error();
            return std::nullopt;
        }
        // Without this wait the test could measure and resize the window before the window manager
        // has taken it over.
        if (!m_client->await_client(window->id())) {
            ADD_FAILURE() << "openbox did not list the window as a client";
            return std::nullopt;
        }
        return std::move(*window);
    }

    // Members are destroyed in reverse order, so the client disconnects before the display it is
    // connected to goes away.
    std::optional<pellix_testing::PrivateDisplay> m_display;
    std::optional<ScopedEnvironment> m_environment;
    std::optional<XClient> m_client;
};

TEST_F(ResizeWindowUnderWindowManager, AnotherProcessWindowTakesTheSize)
{
    auto window = start_managed_window(pellix_testing::SizeHints::Resizable);
    ASSERT_TRUE(window);
    expect_resized_in_place(*m_client, *window);
}

// The window manager keeps a window of fixed size as it is; the request was still accepted.
TEST_F(ResizeWindowUnderWindowManager, FixedSizeWindowAcceptsAndKeepsItsSize)
{
    auto window = start_managed_window(pellix_testing::SizeHints::Fixed);
    ASSERT_TRUE(window);

    EXPECT_EQ(pellix_resize_window(window->id(), 500, 300), 0);
    EXPECT_EQ(m_client->size_of(window->id()), std::make_pair(320, 200));
}

TEST_F(ResizeWindowTest, UnusableSizesAreRefusedAndLeaveTheWindowAlone)
{
    auto window = TestWindow::start(320, 200, "Pellix resize target");
    ASSERT_TRUE(window) << window.error();
    struct Case {
        const char* name;
        double width;
        double height;
    };
    // Each case spoils one side and leaves the other usable, with width and height taking turns,
    // so a check of only one side would be noticed.
    const Case cases[] = {
        {"not a number", nan, 300},
        {"infinite", 500, std::numeric_limits<double>::infinity()},
        {"zero", 0, 300},
        {"negative", 500, -5},
        {"beyond the 16-bit sizes of X, which would wrap", 40000, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pellix_resize_window(window->id(), c.width, c.height), 3);
        EXPECT_EQ(m_client.size_of(window->id()), std::make_pair(320, 200));
    }
}

TEST_F(ResizeWindowTest, IdsThatNameNoOtherApplicationsWindowAreNotFound)
{
    // This window exists and is mapped, so a refusal cannot come from a missing window, only from
    // whose it is.
    const xcb_window_t own = m_client.create_own_window(static_cast<std::uint32_t>(getpid()));
    struct Case {
        const char* name;
        std::uint32_t id;
    };
    const Case cases[] = {
        {"no window", XCB_WINDOW_NONE},
        {"an id no client has created", xcb_generate_id(m_client.raw())},
        {"the root, which no process owns", m_client.root()},
        {"a window of this process", own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pellix_resize_window(c.id, 500, 300), 2);
    }
    EXPECT_EQ(m_client.size_of(own), std::make_pair(200, 100));
}

TEST_F(ResizeWindowTest, ClosedWindowIsNotFound)
{
    auto window = TestWindow::start(320, 200, "Pellix resize target");
    ASSERT_TRUE(window) << window.error();
    // Kept from before the closing, so the call below names a window that did exist.
    const std::uint32_t id = window->id();
    window->close();

    EXPECT_EQ(pellix_resize_window(id, 500, 300), 2);
}

// Trust is checked first, so the answer is 1 whatever the id.
TEST(ResizeWindowWithoutDisplay, AnswersNotTrustedEvenForAnUnknownId)
{
    // The cast gives both entries the same type, without which the braced list could not be
    // deduced.
    for (const char* display : {pellix_testing::absent_display, static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(display == nullptr ? "DISPLAY unset" : display);
        ScopedEnvironment environment("DISPLAY", display == nullptr ? std::nullopt : std::optional<std::string>(display));
        EXPECT_EQ(pellix_resize_window(0x1234567, 500, 300), 1);
        // An unusable size would answer 3 if it were looked at first, so this also places the
        // trust check ahead of the size check.
        EXPECT_EQ(pellix_resize_window(0x1234567, nan, 300), 1);
    }
}

// The range applies to the rounded value: 32767.4 becomes 32767 and passes, 32767.5 becomes 32768
// and is refused, and 0.4 becomes 0, which is no size.
TEST(UsableSize, RoundsToWholePixelsWithinTheSixteenBitRange)
{
    struct Case {
        const char* name;
        double side;
        std::optional<std::uint16_t> expected;
    };
    const Case cases[] = {
        {"a whole size", 500, 500},
        {"rounded to the nearest pixel", 500.6, 501},
        {"a half rounds up to the smallest size", 0.5, 1},
        {"below half a pixel is no size", 0.4, std::nullopt},
        {"the largest X size", 32767, 32767},
        {"rounds down to the largest", 32767.4, 32767},
        {"rounds up beyond it", 32767.5, std::nullopt},
        {"negative", -5, std::nullopt},
        {"not a number", nan, std::nullopt},
        {"infinite", -std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto size = usable_size(c.side, c.side);
        // Stops the test on a mismatch, so the expected value read below is sure to be there.
        ASSERT_EQ(size.has_value(), c.expected.has_value());
        if (size) {
            EXPECT_EQ(size->width, *c.expected);
            EXPECT_EQ(size->height, *c.expected);
        }
    }
}

} // namespace
} // namespace pellix_bridge::windows
