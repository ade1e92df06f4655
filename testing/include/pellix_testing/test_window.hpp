#pragma once

// A window owned by another process: pellix-test-window, started with an argv (no shell) on the
// display of DISPLAY, so that what the module does to it is what it would do to another app.

#include <cstdint>
#include <expected>
#include <string>

#include <sys/types.h>

namespace pellix_testing {

// Whether the window's size hints ask a window manager to keep its size.
enum class SizeHints { Resizable, Fixed };

class TestWindow {
public:
    // Waits up to ten seconds for the window to be mapped; the error says what failed.
    static std::expected<TestWindow, std::string> start(std::uint16_t width, std::uint16_t height,
        const std::string& title, SizeHints hints = SizeHints::Resizable);

    TestWindow(TestWindow&& other) noexcept;
    TestWindow& operator=(TestWindow&&) = delete;
    ~TestWindow();

    std::uint32_t id() const { return m_id; }

    // Refills the window with `rgb` (0xRRGGBB) and waits up to ten seconds until the program says
    // the X server has it; the error says what failed.
    std::expected<void, std::string> set_colour(std::uint32_t rgb);

    // Ends the program (its stdin closes) and waits for it, so that the X server has destroyed the
    // window when this returns.
    void close();

private:
    TestWindow(pid_t pid, int input, int output, std::uint32_t id)
        : m_pid(pid)
        , m_input(input)
        , m_output(output)
        , m_id(id)
    {
    }

    pid_t m_pid = -1;
    int m_input = -1;
    // The program's answers to commands.
    int m_output = -1;
    std::uint32_t m_id = 0;
};

} // namespace pellix_testing
