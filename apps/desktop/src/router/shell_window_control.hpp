/*
 * Lets the router's commands work on the shell's windows through the WindowControl interface. Each
 * override forwards to the ShellWindows method of the same name and adds no check, state or
 * ordering of its own, so the promises made in window_control.hpp rest on ShellWindows. Arguments
 * taken by value are moved on.
 */
#pragma once

// The shell's windows as the router's commands move them.

#include "router/window_control.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_desktop_lib::router {

class ShellWindowControl final : public WindowControl {
public:
    explicit ShellWindowControl(windows::ShellWindows& windows)
        : m_windows(windows)
    {
    }

    void close_window(std::string label) override { m_windows.close_window(std::move(label)); }
    void show_main_window_unless_open(std::string label) override { m_windows.show_main_window_unless_open(std::move(label)); }
    void show_main_window() override { m_windows.show_main_window(); }
    void hide_main_window() override { m_windows.hide_main_window(); }
    bool has_window(std::string_view label) const override { return m_windows.has_window(label); }
    pellix_core::Result<void> show_capture_bar(const std::optional<std::string>& source) override
    {
        return m_windows.show_capture_bar(source);
    }
    void create_window(std::string label, std::string route, windows::WindowAttributes attributes,
        std::optional<windows::Position> place) override
    {
        m_windows.create_window(std::move(label), std::move(route), std::move(attributes), place);
    }
    void place_window(std::string label, windows::Position place, int width, int height) override
    {
        m_windows.place_window(std::move(label), place, width, height);
    }

private:
    // Borrowed, not owned: the shell's windows must outlive this object, which has no way to
    // notice that they are gone.
    windows::ShellWindows& m_windows;
};

} // namespace pellix_desktop_lib::router
