/*
 * Checks the X11 listing of displays and windows, and the capture targets built from it, against
 * real servers. Most tests start a window in another process or create one through XClient, change
 * it as a program or window manager would, then list and look the window up by id. The first group
 * shares one server, where windows of parallel tests may appear too, so nothing there relies on
 * the total number of windows. Later tests point DISPLAY at a private server, at a socket that
 * never answers, or at nothing, to cover monitor layouts, a window manager and failures.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "pellix_capture/targets/capture_targets.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"
#include "pellix_testing/test_window.hpp"

namespace pellix_capture::targets {
namespace {

using pellix_core::CoreError;
using pellix_core::domain::capture::DisplayInfo;
using pellix_core::domain::capture::WindowInfo;
using pellix_testing::PrivateDisplay;
using pellix_testing::ScopedEnvironment;
using pellix_testing::TestWindow;
using namespace std::chrono_literals;

// The identity the resolver gives pellix-test-window: no app scope, no desktop entry, so its
// window class.
constexpr std::string_view test_window_bundle_id = "pellixtestwindow";
constexpr std::string_view test_window_app_name = "PellixTestWindow";

// xcb allocates replies with malloc and leaves them to the caller, so they must go back through
// free rather than delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The test's own client of a server, to change windows as their programs or a window manager would.
class XClient {
public:
    // A null display makes xcb read DISPLAY. xcb_connect does not return null: a failed attempt
    // gives a connection object in an error state, which still has to be disconnected. Callers
    // therefore check connected() before using anything else here.
    explicit XClient(const char* display = nullptr)
        : m_connection(xcb_connect(display, nullptr))
    {
    }

    bool connected() const { return xcb_connection_has_error(m_connection.get()) == 0; }
    xcb_connection_t* raw() const { return m_connection.get(); }
    xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(raw())).data; }

    // Waits for the server's reply. The 0 means that a name unknown to the server is created
    // rather than refused, so any name yields a usable atom. Atoms are numbered per server, so the
    // same name gives every client of that server the same number.
    xcb_atom_t atom(std::string_view name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
            raw(), xcb_intern_atom(raw(), 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // Format 8 means plain bytes, so the length is a byte count and the server does not check the
    // encoding. The request may stay in the client's buffer until sync().
    void set_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::string_view bytes) const
    {
        xcb_change_property(raw(), XCB_PROP_MODE_REPLACE, window, property, type, 8,
            static_cast<std::uint32_t>(bytes.size()), bytes.data());
    }

    // Format 32 makes the length a count of atoms, not of bytes.
    void set_atoms(xcb_window_t window, std::string_view property, const std::vector<xcb_atom_t>& atoms) const
    {
        xcb_change_property(raw(), XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_ATOM, 32,
            static_cast<std::uint32_t>(atoms.size()), atoms.data());
    }

    // A mapped top-level window of this process (which names no process of its own).
    xcb_window_t map_window(std::uint16_t width, std::uint16_t height) const
    {
        const xcb_window_t window = xcb_generate_id(raw());
        // The id is chosen on the client's side, so it can be returned before the server has seen
        // the request. The window belongs to this connection and disappears when the XClient is
        // destroyed, so the client must outlive every listing that expects the window.
        xcb_create_window(raw(), XCB_COPY_FROM_PARENT, window, screen()->root, 0, 0, width, height, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen()->root_visual, 0, nullptr);
        return window;
    }

    // Asks the window manager to minimise `window`, as its program would (ICCCM WM_CHANGE_STATE).
    void iconify(xcb_window_t window) const
    {
        constexpr std::uint32_t iconic_state = 3;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_CHANGE_STATE");
        message.data.data32[0] = iconic_state;
        // The message goes to the root window with the substructure masks because that is where a
        // window manager selects for such requests. Without a window manager it has no effect.
        xcb_send_event(raw(), 0, screen()->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
    }

    // A round trip: everything sent before has been handled by the server.
    void sync() const { std::free(xcb_get_input_focus_reply(raw(), xcb_get_input_focus(raw()), nullptr)); }

private:
    std::unique_ptr<xcb_connection_t, Disconnect> m_connection;
};

// Turns the not-found error into an empty optional, for tests where absence is an expected answer.
// The window is copied out of the content.
std::optional<ContentWindow> listed_window(const ShareableContent& content, std::uint32_t id)
{
    auto window = find_window(content, id);
    return window ? std::optional(*window) : std::nullopt;
}

// The pointer refers into targets.windows, so it is valid only while that object lives unchanged.
// Null means that the window is no target.
const WindowInfo* target_window(const CaptureTargets& targets, std::uint32_t id)
{
    const auto found = std::ranges::find(targets.windows, id, &WindowInfo::id);
    return found == targets.windows.end() ? nullptr : &*found;
}

// Lists until `done` holds of the content, for up to five seconds: a window manager acts on its
// own time.
ShareableContent list_until(const std::function<bool(const ShareableContent&)>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        auto content = list_shareable_content(DesktopWindows::Include);
        // A function that returns a value cannot use ASSERT_TRUE, so a failed listing is recorded
        // here and the loop is left with empty content below.
        EXPECT_TRUE(content) << content.error().display();
        // The condition is tested before the deadline, so a listing that satisfies it counts even
        // when it arrives late. At the deadline the last content is returned as it is, and the
        // caller has to assert what it waited for.
        if (!content || done(*content) || std::chrono::steady_clock::now() >= deadline)
            return content ? *content : ShareableContent{};
        std::this_thread::sleep_for(50ms);
    }
}

// --- the shared test server: one screen of 1920 × 1080, no window manager ---

TEST(ShareableContentX11, TargetsShowTheScreenAndAnotherProcessesWindowButNotItsTinyOne)
{
    pellix_testing::require_display();
    // The pid keeps the title distinct from those of test processes running in parallel on the
    // same server.
    const std::string title = "Listing test " + std::to_string(getpid());
    auto window = TestWindow::start(640, 480, title);
    ASSERT_TRUE(window) << window.error();
    auto tiny = TestWindow::start(60, 40, title + " tiny");
    ASSERT_TRUE(tiny) << tiny.error();

    auto targets = capture_targets(pellix_macos_bridge::ffi::BridgeApi::linked());
    ASSERT_TRUE(targets) << targets.error().display();

    // Stops here on any other count, since front() on an empty list would be undefined.
    ASSERT_EQ(targets->displays.size(), 1u);
    const DisplayInfo& display = targets->displays.front();
    EXPECT_EQ(display.name, "Main display");
    EXPECT_TRUE(display.is_main);
    EXPECT_EQ(
        (std::array{display.x, display.y, display.width, display.height}), (std::array{0.0, 0.0, 1920.0, 1080.0}));

    // The lookup goes by id because windows of other tests may be in the list as well.
    const WindowInfo* listed = target_window(*targets, window->id());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->title, title);
    EXPECT_EQ(listed->width, 640);
    EXPECT_EQ(listed->height, 480);
    EXPECT_EQ(listed->bundle_id, test_window_bundle_id);
    EXPECT_EQ(listed->app_name, test_window_app_name);
    EXPECT_EQ(target_window(*targets, tiny->id()), nullptr) << "a window under 80 × 60 is no target";
    EXPECT_TRUE(std::ranges::any_of(targets->apps, [](const auto& app) {
        return app.bundle_id == test_window_bundle_id;
    })) << "the owner of a listed window can be recorded alone";

    // Without the module's device list the other targets still come.
    EXPECT_TRUE(targets->cameras.empty());
    EXPECT_TRUE(targets->devices.empty());
}

// The same 60 × 40 window that the targets omit is present in the raw listing: the size limit
// belongs to the targets, not to the listing.
TEST(ShareableContentX11, TheListingHoldsWhatTheTargetsLeaveOutAndForgetsClosedWindows)
{
    pellix_testing::require_display();
    const std::string title = "tiny " + std::to_string(getpid());
    auto tiny = TestWindow::start(60, 40, title);
    ASSERT_TRUE(tiny) << tiny.error();

    auto content = list_shareable_content(DesktopWindows::Exclude);
    ASSERT_TRUE(content) << content.error().display();
    auto window = find_window(*content, tiny->id());
    ASSERT_TRUE(window) << window.error().display();
    EXPECT_EQ(window->frame.width, 60);
    EXPECT_EQ(window->frame.height, 40);
    EXPECT_EQ(window->layer, 0);
    EXPECT_TRUE(window->on_screen);
    ASSERT_TRUE(window->owner);
    EXPECT_EQ(window->owner->bundle_id, test_window_bundle_id);
    // The window's program runs as a process of its own, so its pid cannot be the test's.
    EXPECT_NE(window->owner->pid, std::optional<pid_t>(getpid()));
    EXPECT_EQ(std::ranges::count(content->applications, window->owner->pid, &ContentApplication::pid), 1)
        << "each process is one application";

    tiny->close();
    content = list_shareable_content(DesktopWindows::Exclude);
    ASSERT_TRUE(content) << content.error().display();
    // The server may hand the id of a closed window to a window of another client (tests run in
    // parallel), but never list the closed window again.
    const auto again = find_window(*content, tiny->id());
    if (again) {
        // The id alone proves nothing once it may have been reused, but the title contains this
        // test's pid and so identifies the closed window.
        EXPECT_NE(again->title, std::optional<std::string>(title));
    } else {
        EXPECT_EQ(again.error(), CoreError::not_found("window " + std::to_string(tiny->id()) + " (was it closed?)"));
    }
}

TEST(ShareableContentX11, TitlesAreTextWhateverBytesTheWindowHolds)
{
    pellix_testing::require_display();
    // X lets one client change the properties of another's window, so the names can be replaced
    // from here without the window's program taking part.
    XClient client;
    ASSERT_TRUE(client.connected());
    auto window = TestWindow::start(200, 100, "replaced");
    ASSERT_TRUE(window) << window.error();
    const xcb_atom_t utf8 = client.atom("UTF8_STRING");
    const xcb_atom_t net_wm_name = client.atom("_NET_WM_NAME");

    struct Case {
        std::string name;
        std::optional<std::string> net_wm_name; // UTF8_STRING
        // The type decides how the bytes are read: STRING is Latin-1, where \xE9 is "é", while the
        // same kind of byte under UTF8_STRING is malformed.
        std::optional<std::pair<xcb_atom_t, std::string>> wm_name; // type, bytes
        std::optional<std::string> title;
    };
    // In the second case \xFF becomes one replacement character, and the cut-off sequence \xE2\x82
    // becomes one as well, not one for each byte.
    const Case cases[] = {
        {"the hints' name wins", "Réunion", std::pair{XCB_ATOM_STRING, std::string("legacy")}, "Réunion"},
        {"bytes that are not UTF-8 are replaced", "Report \xFF 2\xE2\x82", std::nullopt, "Report \uFFFD 2\uFFFD"},
        {"the legacy name is Latin-1", std::nullopt, std::pair{XCB_ATOM_STRING, std::string("Caf\xE9")}, "Café"},
        {"a legacy name in UTF-8 is repaired too", std::nullopt, std::pair{utf8, std::string("Men\xFC")}, "Men\uFFFD"},
        {"a window without a name has no title", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both names are removed first. Otherwise the start title or the previous case's value
        // would remain, and a leftover _NET_WM_NAME would win over the legacy name under test.
        xcb_delete_property(client.raw(), window->id(), net_wm_name);
        xcb_delete_property(client.raw(), window->id(), XCB_ATOM_WM_NAME);
        if (c.net_wm_name)
            client.set_property(window->id(), net_wm_name, utf8, *c.net_wm_name);
        if (c.wm_name)
            client.set_property(window->id(), XCB_ATOM_WM_NAME, c.wm_name->first, c.wm_name->second);
        // The listing uses another connection, and the server keeps no order between connections.
        // Without this round trip it could read the old names.
        client.sync();
        auto content = list_shareable_content(DesktopWindows::Include);
        ASSERT_TRUE(content) << content.error().display();
        auto listed = listed_window(*content, window->id());
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->title, c.title);
    }
}

TEST(ShareableContentX11, WindowTypesGiveLayersAndDesktopWindowsAreLeftOutWhenAsked)
{
    pellix_testing::require_display();
    XClient client;
    ASSERT_TRUE(client.connected());
    struct Case {
        std::string name;
        std::vector<std::string> types;
        std::int32_t layer;
    };
    // An ordinary window is 0, types that float above it are 1 and the desktop is -1. In the last
    // case UTILITY stands before NORMAL, so the result is 1: the list is read in order of
    // preference.
    const Case cases[] = {
        {"no type is an ordinary window", {}, 0},
        {"normal", {"_NET_WM_WINDOW_TYPE_NORMAL"}, 0},
        {"dialog", {"_NET_WM_WINDOW_TYPE_DIALOG"}, 0},
        {"a dock sits above", {"_NET_WM_WINDOW_TYPE_DOCK"}, 1},
        {"a tooltip sits above", {"_NET_WM_WINDOW_TYPE_TOOLTIP"}, 1},
        {"the desktop lies below", {"_NET_WM_WINDOW_TYPE_DESKTOP"}, -1},
        {"an unknown type before a standard one is passed over", {"_PELLIX_TEST_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"},
            0},
        {"the first standard type decides", {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"}, 1},
    };
    // Holds one window for each case at the same index, which the loop after the listings relies
    // on.
    std::vector<xcb_window_t> windows;
    for (const Case& c : cases) {
        const xcb_window_t window = client.map_window(300, 200);
        std::vector<xcb_atom_t> atoms;
        for (const std::string& type : c.types)
            atoms.push_back(client.atom(type));
        if (!atoms.empty())
            client.set_atoms(window, "_NET_WM_WINDOW_TYPE", atoms);
        // The type is set before the window is mapped, so the window is never visible without it.
        xcb_map_window(client.raw(), window);
        windows.push_back(window);
    }
    client.sync();

    auto with_desktop = list_shareable_content(DesktopWindows::Include);
    ASSERT_TRUE(with_desktop) << with_desktop.error().display();
    auto without_desktop = list_shareable_content(DesktopWindows::Exclude);
    ASSERT_TRUE(without_desktop) << without_desktop.error().display();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        auto listed = listed_window(*with_desktop, windows[index]);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->layer, c.layer);
        EXPECT_FALSE(listed->owner) << "a window naming no process has no owner";
        // Excluding desktop windows must drop the one case at layer -1 and keep the docks and
        // tooltips at layer 1.
        EXPECT_EQ(listed_window(*without_desktop, windows[index]).has_value(), c.layer >= 0);
    }
}

// --- servers of the test's own ---

TEST(ShareableContentX11, DisplaysAreTheServersMonitorsInItsOrder)
{
    // Two virtual monitors side by side on a 1280 × 720 screen, which keeps a monitor of its own
    // named "screen". xrandr makes a monitor whose name starts with "*" the primary one, and the
    // server lists a primary monitor first.
    struct Expected {
        std::string monitor;
        std::string name;
        Frame frame;
        bool is_main;
    };
    struct Case {
        std::string name;
        std::vector<std::string> added;
        std::vector<Expected> displays;
    };
    const Frame left{0, 0, 640, 720};
    const Frame right{640, 0, 640, 720};
    const Frame screen{0, 0, 1280, 720};
    const Case cases[] = {
        {"without a primary monitor the first is the main one", {"left", "right"},
            {{"left", "Main display", left, true}, {"right", "Display 2", right, false},
                {"screen", "Display 3", screen, false}}},
        {"a primary monitor is the main one", {"left", "*right"},
            {{"right", "Main display", right, true}, {"left", "Display 2", left, false},
                {"screen", "Display 3", screen, false}}},
    };
    // The form is width in pixels/millimetres x height in pixels/millimetres + x + y. The second
    // monitor is 640 pixels wide and starts at x = 640, right beside the first. The index matches
    // the one in Case::added.
    const std::string geometries[] = {"640/169x720/190+0+0", "640/169x720/190+640+0"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new server, because monitors added for one would still be there in the
        // next.
        auto server = PrivateDisplay::start();
        ASSERT_TRUE(server) << server.error();
        // Both xrandr and the listing find the server through DISPLAY, so this has to be set
        // before either runs.
        ScopedEnvironment display("DISPLAY", server->name());
        for (std::size_t index = 0; index < c.added.size(); ++index) {
            const auto added =
                pellix_testing::run_program({"xrandr", "--setmonitor", c.added[index], geometries[index], "none"});
            ASSERT_EQ(added.exit_code, 0) << added.errors;
        }
        XClient client(server->name().c_str());
        ASSERT_TRUE(client.connected());

        auto targets = capture_targets(pellix_macos_bridge::ffi::BridgeApi::linked());
        ASSERT_TRUE(targets) << targets.error().display();
        // A display's id is the atom of its monitor's name, so interning the name on the same
        // server gives the expected id. For "*right" the star is not part of the name, hence
        // "right" in the expectation.
        std::vector<DisplayInfo> expected;
        for (const Expected& e : c.displays)
            expected.push_back(DisplayInfo{
                client.atom(e.monitor), e.name, e.frame.x, e.frame.y, e.frame.width, e.frame.height, e.is_main});
        EXPECT_EQ(targets->displays, expected);

        auto content = list_shareable_content(DesktopWindows::Exclude);
        ASSERT_TRUE(content) << content.error().display();
        auto found = find_display(*content, client.atom("right"));
        ASSERT_TRUE(found) << found.error().display();
        EXPECT_EQ(found->frame, right);
        // Interning a new name gives a valid atom that no monitor carries, so the lookup fails for
        // the right reason.
        const std::uint32_t unknown = client.atom("no such monitor");
        EXPECT_EQ(find_display(*content, unknown).error(), CoreError::not_found("display " + std::to_string(unknown)));
    }
}

// With the extension switched off there are no monitors to ask for, so the size has to come from
// the screen itself, and that single display must also be named as the main one.
TEST(ShareableContentX11, WithoutRandrTheScreenIsTheOneMainDisplay)
{
    auto server = PrivateDisplay::start({"-extension", "RANDR"});
    ASSERT_TRUE(server) << server.error();
    ScopedEnvironment display("DISPLAY", server->name());
    XClient client(server->name().c_str());
    ASSERT_TRUE(client.connected());

    auto content = list_shareable_content(DesktopWindows::Exclude);
    ASSERT_TRUE(content) << content.error().display();
    ASSERT_EQ(content->displays.size(), 1u);
    EXPECT_EQ(content->displays.front().frame, (Frame{0, 0, 1280, 720}));
    EXPECT_EQ(content->main_display_id, content->displays.front().id);
}

TEST(ShareableContentX11, UnderAWindowManagerMinimisedAndWithdrawnWindowsAreNotListed)
{
    auto server = PrivateDisplay::start_with_window_manager();
    ASSERT_TRUE(server) << server.error();
    ScopedEnvironment display("DISPLAY", server->name());
    XClient client(server->name().c_str());
    ASSERT_TRUE(client.connected());
    auto shown = TestWindow::start(400, 300, "shown");
    auto minimised = TestWindow::start(400, 300, "minimised");
    auto withdrawn = TestWindow::start(400, 300, "withdrawn");
    ASSERT_TRUE(shown && minimised && withdrawn);

    // The window manager takes over new windows in its own time, so the test waits until all three
    // are listed. Otherwise their absence later could simply mean that they had not appeared yet.
    const auto all_listed = list_until([&](const ShareableContent& content) {
        return listed_window(content, shown->id()) && listed_window(content, minimised->id()) &&
            listed_window(content, withdrawn->id());
    });
    ASSERT_TRUE(listed_window(all_listed, withdrawn->id())) << "the window manager's clients are listed";
    const auto frame = listed_window(all_listed, shown->id())->frame;
    // The size is that of the window itself, without any decoration a window manager may put
    // around it.
    EXPECT_EQ((std::pair{frame.width, frame.height}), (std::pair{400.0, 300.0}));

    // Minimising is only a request to the window manager, while unmapping is carried out by the
    // server directly and counts as withdrawing the window. The sync covers the server's part
    // alone, so the effect on the listing is polled for.
    client.iconify(minimised->id());
    xcb_unmap_window(client.raw(), withdrawn->id());
    client.sync();
    const auto after = list_until([&](const ShareableContent& content) {
        return !listed_window(content, minimised->id()) && !listed_window(content, withdrawn->id());
    });
    EXPECT_FALSE(listed_window(after, minimised->id()));
    EXPECT_FALSE(listed_window(after, withdrawn->id()));
    // The untouched window must still be there with its title and owner, which rules out a listing
    // that is merely empty.
    auto still = listed_window(after, shown->id());
    ASSERT_TRUE(still);
    EXPECT_EQ(still->title, "shown");
    ASSERT_TRUE(still->owner);
    EXPECT_EQ(still->owner->name, test_window_app_name);
}

// --- failures ---

// A socket where an X server would listen that accepts connections and never answers them, as a
// server that hangs does. Bound in the abstract namespace (where xcb looks first) and as a file,
// at a display number nothing else uses.
class SilentXServer {
public:
    static std::optional<SilentXServer> start()
    {
        // Numbers whose socket file exists are skipped. If another process takes one between this
        // check and the bind, listen_at fails and the next number is tried.
        for (int number = 700; number < 1000; ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            if (access(path.c_str(), F_OK) == 0)
                continue;
            SilentXServer server(number, path);
            // A leading zero byte puts the address in the abstract namespace. The file is bound
            // second, so two open sockets mean that the file was created here. If either step
            // fails, the destructor of this local object closes what was opened.
            if (server.listen_at(std::string(1, '\0') + path) && server.listen_at(path))
                return server;
        }
        return std::nullopt;
    }

    // Ownership of the sockets and the file moves along, and declaring this constructor rules out
    // copies, so each socket is closed once.
    SilentXServer(SilentXServer&& other) noexcept
        : m_number(other.m_number)
        , m_path(std::move(other.m_path))
        , m_sockets(std::move(other.m_sockets))
    {
        // A moved-from string has no guaranteed content. Clearing it keeps the old object's
        // destructor from removing the file that the new object still uses.
        other.m_path.clear();
    }
    ~SilentXServer()
    {
        for (const int socket : m_sockets)
            ::close(socket);
        // With fewer than two sockets the file was not bound by this object and may belong to
        // another server, so it is left alone.
        if (!m_path.empty() && m_sockets.size() == 2)
            unlink(m_path.c_str());
    }

    std::string display() const { return ":" + std::to_string(m_number); }

private:
    SilentXServer(int number, std::string path)
        : m_number(number)
        , m_path(std::move(path))
    {
    }

    bool listen_at(const std::string& address)
    {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        // The address is copied by length because an abstract one begins with a zero byte. The
        // structure was zeroed, so a file path still ends in a terminator.
        std::copy(address.begin(), address.end(), name.sun_path);
        // For an abstract address the length is part of the name, so trailing zeros must not be
        // counted. "/tmp/.X11-unix/X700" has 19 characters, 20 with the leading zero byte, which
        // is added to the offset of sun_path.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
        // Nothing ever calls accept: the kernel completes connections up to the backlog by itself,
        // so a client connects successfully and then waits for a reply that does not come.
        if (socket < 0 || bind(socket, reinterpret_cast<const sockaddr*>(&name), length) != 0 ||
            listen(socket, 8) != 0) {
            if (socket >= 0)
                ::close(socket);
            return false;
        }
        m_sockets.push_back(socket);
        return true;
    }

    int m_number = 0;
    std::string m_path;
    std::vector<int> m_sockets;
};

// The lower bound shows that the listing really waited for the one second it was given, with a
// little tolerance. The upper bound leaves room for a slow machine but fails if the limit is
// ignored.
TEST(ShareableContentX11, AServerThatDoesNotAnswerTimesOutWithinTheBound)
{
    auto silent = SilentXServer::start();
    ASSERT_TRUE(silent) << "cannot listen in /tmp/.X11-unix";
    ScopedEnvironment display("DISPLAY", silent->display());

    const auto started = std::chrono::steady_clock::now();
    auto content = list_shareable_content(DesktopWindows::Exclude, 1s);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error(), CoreError::platform("timed out listing screens"));
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 3s);
}

TEST(ShareableContentX11, WithoutADisplayTheListingIsRefused)
{
    struct Case {
        std::string name;
        std::optional<std::string> display;
        CoreError error;
    };
    // A missing and an empty DISPLAY give the same general refusal, while a display that cannot be
    // reached is named in the message.
    const Case cases[] = {
        {"no DISPLAY", std::nullopt, CoreError::permission_denied("screen recording is not allowed")},
        {"an empty DISPLAY", "", CoreError::permission_denied("screen recording is not allowed")},
        {"no server at DISPLAY", pellix_testing::absent_display,
            CoreError::permission_denied(
                std::string("cannot connect to the X display ") + pellix_testing::absent_display)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment display("DISPLAY", c.display);
        auto content = list_shareable_content(DesktopWindows::Exclude);
        ASSERT_FALSE(content);
        EXPECT_EQ(content.error(), c.error);
        // capture_targets has to pass on the listing's error unchanged rather than return targets
        // with empty lists.
        auto targets = capture_targets(pellix_macos_bridge::ffi::BridgeApi::linked());
        ASSERT_FALSE(targets);
        EXPECT_EQ(targets.error(), c.error);
    }
}

} // namespace
} // namespace pellix_capture::targets
