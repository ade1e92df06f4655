// pellix-test-window [--fixed-size] WIDTH HEIGHT TITLE [COLOUR]
//
// Shows one top-level window of WIDTH x HEIGHT pixels titled TITLE, filled with COLOUR (RRGGBB in
// hex, grey by default), owned by this process as _NET_WM_PID says. With --fixed-size its size
// hints ask window managers to keep that size (minimum = maximum). Once the window is mapped it
// prints its id in decimal as one line on stdout. It then serves the X server until stdin closes
// or SIGTERM arrives. A line "colour RRGGBB" on stdin refills the window; each command is
// acknowledged with a line "ok" once the server has it, "error" when the line is not understood.

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using ConnectionPtr = std::unique_ptr<xcb_connection_t, Disconnect>;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

std::optional<std::uint16_t> parse_side(std::string_view text)
{
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 32767)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The X pixel of an RRGGBB colour on the TrueColor visuals of the servers the tests use.
std::optional<std::uint32_t> parse_colour(std::string_view text)
{
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.size() != 6 || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

xcb_atom_t intern(xcb_connection_t* connection, std::string_view name)
{
    auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void set_property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
    std::uint8_t format, std::size_t count, const void* data)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format,
        static_cast<std::uint32_t>(count), data);
}

void name_window(xcb_connection_t* connection, xcb_window_t window, std::string_view title)
{
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    const char window_class[] = "pellix-test-window\0PellixTestWindow";
    set_property(connection, window, intern(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    set_property(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(), title.data());
    set_property(connection, window, intern(connection, "_NET_WM_NAME"), intern(connection, "UTF8_STRING"), 8,
        title.size(), title.data());
    set_property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof window_class, window_class);
}

// WM_NORMAL_HINTS with the minimum and the maximum size both at the window's size.
void fix_size(xcb_connection_t* connection, xcb_window_t window, std::uint16_t width, std::uint16_t height)
{
    constexpr std::uint32_t minimum_size_flag = 1u << 4;
    constexpr std::uint32_t maximum_size_flag = 1u << 5;
    // flags, x, y, width, height, min w/h, max w/h, increments, aspects, base w/h, gravity
    std::uint32_t hints[18]{};
    hints[0] = minimum_size_flag | maximum_size_flag;
    hints[5] = hints[7] = width;
    hints[6] = hints[8] = height;
    set_property(connection, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

// Serves the queued events; the id is announced at the first MapNotify, which comes at once
// without a window manager and once it has managed the window with one.
bool drain_events(xcb_connection_t* connection, xcb_window_t window, bool& announced)
{
    while (std::unique_ptr<xcb_generic_event_t, FreeReply> event{xcb_poll_for_event(connection)}) {
        if (announced || (event->response_type & 0x7F) != XCB_MAP_NOTIFY)
            continue;
        std::printf("%u\n", window);
        std::fflush(stdout);
        announced = true;
    }
    return xcb_connection_has_error(connection) == 0;
}

void refill(xcb_connection_t* connection, xcb_window_t window, std::uint32_t pixel)
{
    xcb_change_window_attributes(connection, window, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(connection, 0, window, 0, 0, 0, 0);
    // A round trip, so that "ok" means the server has drawn the colour.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Runs the commands of the complete lines in `pending`; false once stdin is closed or unreadable.
bool serve_stdin(xcb_connection_t* connection, xcb_window_t window, std::string& pending)
{
    char buffer[256];
    ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0)
        return false;
    pending.append(buffer, static_cast<std::size_t>(count));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        std::string_view line(pending.data(), end);
        constexpr std::string_view colour_command = "colour ";
        auto pixel = line.starts_with(colour_command) ? parse_colour(line.substr(colour_command.size())) : std::nullopt;
        if (pixel)
            refill(connection, window, *pixel);
        std::puts(pixel ? "ok" : "error");
        std::fflush(stdout);
        pending.erase(0, end + 1);
    }
    return true;
}

int usage()
{
    std::fputs("usage: pellix-test-window [--fixed-size] WIDTH HEIGHT TITLE [RRGGBB]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const bool fixed_size = argc > 1 && std::string_view(argv[1]) == "--fixed-size";
    char** arguments = argv + (fixed_size ? 2 : 1);
    const int count = argc - (fixed_size ? 2 : 1);
    if (count < 3 || count > 4)
        return usage();
    auto width = parse_side(arguments[0]);
    auto height = parse_side(arguments[1]);
    auto pixel = parse_colour(count == 4 ? arguments[3] : "808080");
    if (!width || !height || !pixel)
        return usage();

    // SIGTERM arrives as a readable descriptor, served in the same poll as X and stdin.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigprocmask(SIG_BLOCK, &terminate, nullptr);
    int signals = signalfd(-1, &terminate, SFD_CLOEXEC);

    int screen_number = 0;
    ConnectionPtr connection(xcb_connect(nullptr, &screen_number));
    if (signals < 0 || xcb_connection_has_error(connection.get()) != 0) {
        std::fputs("pellix-test-window: cannot open the X display named by DISPLAY\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int index = 0; index < screen_number; ++index)
        xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;

    xcb_window_t window = xcb_generate_id(connection.get());
    const std::uint32_t values[] = {*pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, *width, *height, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    name_window(connection.get(), window, arguments[2]);
    if (fixed_size)
        fix_size(connection.get(), window, *width, *height);
    xcb_map_window(connection.get(), window);

    // Stdin and SIGTERM are served while waiting for the map too, so the program always ends.
    bool announced = false;
    std::string pending;
    pollfd watched[] = {
        {xcb_get_file_descriptor(connection.get()), POLLIN, 0},
        {STDIN_FILENO, POLLIN, 0},
        {signals, POLLIN, 0},
    };
    for (;;) {
        if (!drain_events(connection.get(), window, announced))
            return 1;
        xcb_flush(connection.get());
        if (poll(watched, 3, -1) < 0)
            return 1;
        if (watched[1].revents != 0 && !serve_stdin(connection.get(), window, pending))
            return 0;
        if (watched[2].revents != 0)
            return 0;
    }
}
