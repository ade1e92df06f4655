/*
 * Turns a recorder state, an update status and a recorded time into menu rows and a title, and
 * keeps no state of its own. build_tray_menu takes its update line from update_row, so that row
 * reads the same built alone or with the whole menu. Row ids stay fixed while texts and enabled
 * flags follow the state, so a row is found by its id.
 */
#include "tray/tray_model.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include <fmt/format.h>

namespace pellix_desktop_lib::tray {
namespace {

using pellix_core::domain::capture::RecorderState;
namespace status = updates::update_status;

MenuRow row(std::string id, std::string text, bool enabled)
{
    return MenuRow{std::move(id), std::move(text), enabled, std::nullopt};
}

MenuRow separator() { return MenuRow{}; }

// Merges the lambdas into one callable with an overload for each status, as std::visit needs. A
// status type that no lambda accepts fails to compile, so a new one cannot be forgotten.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

} // namespace

const MenuRow* TrayMenu::find(std::string_view id) const
{
    // Separators share the empty id, so looking up an empty id gives the first of them. The
    // pointer reaches into rows and is valid only while that vector is unchanged.
    const auto found = std::ranges::find(rows, id, &MenuRow::id);
    return found == rows.end() ? nullptr : &*found;
}

MenuRow update_row(const std::optional<updates::UpdateStatus>& update)
{
    if (!update)
        return row("update", "Updates Unavailable in This Build", false);
    return std::visit(Overloaded{
                          [](const status::Disabled&) { return row("update", "Updates Unavailable in This Build", false); },
                          [](const status::Idle&) { return row("update", "Check for Updates…", true); },
                          [](const status::UpToDate&) { return row("update", "Check for Updates…", true); },
                          [](const status::Failed&) { return row("update", "Check for Updates…", true); },
                          [](const status::Checking&) { return row("update", "Checking for Updates…", false); },
                          [](const status::Available& a) {
                              return row("update", fmt::format("Install Pellix {}", a.version), true);
                          },
                          [](const status::Downloading& d) {
                              return row("update", fmt::format("Downloading Pellix {}…", d.version), false);
                          },
                          [](const status::Ready& r) {
                              return row("update", fmt::format("Restart to Update to {}", r.version), true);
                          },
                      },
        static_cast<const updates::UpdateStatus::variant&>(*update));
}

TrayMenu build_tray_menu(RecorderState state, const std::optional<updates::UpdateStatus>& update)
{
    const bool active = state == RecorderState::Recording || state == RecorderState::Paused;
    // While Finishing, active is false, so the row reads "Start Recording" but stays disabled.
    MenuRow toggle = row("toggle", active ? "Stop Recording" : "Start Recording", state != RecorderState::Finishing);
    toggle.accelerator = std::string(toggle_accelerator);
    return TrayMenu{{
        std::move(toggle),
        row("pause", state == RecorderState::Paused ? "Resume" : "Pause", active),
        separator(),
        row("open", "Open Pellix", true),
        update_row(update),
        separator(),
        row("feedback", "Send Feedback…", true),
        row("feature", "Request a Feature…", true),
        separator(),
        row("quit", "Quit Pellix", true),
    }};
}

std::string elapsed_text(std::uint64_t elapsed_ms)
{
    const std::uint64_t seconds_total = elapsed_ms / 1000;
    // For 3,725,000 ms seconds_total is 3725: 3725 % 3600 leaves 125, which is 2 minutes, and 3725
    // % 60 is 5, so the text is "1:02:05". Parts of a second are cut off: 59,999 ms reads "00:59".
    const std::uint64_t minutes = seconds_total % 3600 / 60;
    const std::uint64_t seconds = seconds_total % 60;
    if (elapsed_ms < 3'600'000)
        return fmt::format("{:02}:{:02}", minutes, seconds);
    return fmt::format("{}:{:02}:{:02}", elapsed_ms / 3'600'000, minutes, seconds);
}

std::optional<std::string> tray_title(RecorderState state, std::uint64_t elapsed_ms)
{
    switch (state) {
    case RecorderState::Idle:
        return std::nullopt;
    case RecorderState::Recording:
        return fmt::format("● {}", elapsed_text(elapsed_ms));
    case RecorderState::Paused:
        return fmt::format("❚❚ {}", elapsed_text(elapsed_ms));
    case RecorderState::Finishing:
        return "Saving…";
    }
    // Reached only by a value outside the enumerators. Without a default label the compiler can
    // warn when a new state has no case.
    return std::nullopt;
}

} // namespace pellix_desktop_lib::tray
