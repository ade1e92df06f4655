// The menu-bar item's rows and title as the user reads them, for every recorder state and update
// status.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tray/tray_model.hpp"

namespace pellix_desktop_lib::tray {
namespace {

using pellix_core::domain::capture::RecorderState;
using updates::UpdateStatus;
namespace status = updates::update_status;

TEST(TrayTitle, ShowsTheRecordedTimeByState)
{
    struct Case {
        RecorderState state;
        std::uint64_t elapsed_ms;
        std::optional<std::string> title;
    };
    // Milliseconds are cut down to whole seconds, so 5'999 still reads 00:05. Hours appear from
    // 3'600'000 on, unpadded and without wrapping into days: 4'294'967'295 ms is 4'294'967 s, or
    // 1193 hours with 167 s left, shown as 02:47. The same 125'000 ms gives 02:05 when paused, but
    // Finishing replaces the time with a text and Idle has no title at all.
    const std::vector<Case> cases{
        {RecorderState::Recording, 0, "● 00:00"},
        {RecorderState::Recording, 5'000, "● 00:05"},
        {RecorderState::Recording, 5'999, "● 00:05"},
        {RecorderState::Recording, 3'599'999, "● 59:59"},
        {RecorderState::Recording, 3'600'000, "● 1:00:00"},
        {RecorderState::Recording, 36'061'000, "● 10:01:01"},
        {RecorderState::Recording, 4'294'967'295, "● 1193:02:47"},
        {RecorderState::Paused, 125'000, "❚❚ 02:05"},
        {RecorderState::Finishing, 125'000, "Saving…"},
        {RecorderState::Idle, 125'000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tray_title(c.state, c.elapsed_ms), c.title) << c.elapsed_ms;
}

struct Shown {
    std::string text;
    bool enabled;
    // Compares text and flag together, so a row with the right words but the wrong enabled state
    // fails.
    friend bool operator==(const Shown&, const Shown&) = default;
};

// GoogleTest picks this up to print a row in a failed comparison; without it the message would
// show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Shown& shown)
{
    return out << '"' << shown.text << "\" " << (shown.enabled ? "enabled" : "disabled");
}

Shown shown(const TrayMenu& menu, std::string_view id)
{
    const MenuRow* row = menu.find(id);
    EXPECT_NE(row, nullptr) << id;
    // EXPECT_NE records the failure but does not stop, so a missing row must not be dereferenced;
    // it comes back as an empty, disabled Shown.
    return row ? Shown{row->text, row->enabled} : Shown{};
}

TEST(TrayMenu, RecordingRowsFollowTheRecorderState)
{
    struct Case {
        RecorderState state;
        Shown toggle;
        Shown pause;
    };
    // While finishing, the toggle already reads "Start Recording" but is disabled, so text alone
    // does not tell that state from idle.
    const std::vector<Case> cases{
        {RecorderState::Idle, {"Start Recording", true}, {"Pause", false}},
        {RecorderState::Recording, {"Stop Recording", true}, {"Pause", true}},
        {RecorderState::Paused, {"Stop Recording", true}, {"Resume", true}},
        {RecorderState::Finishing, {"Start Recording", false}, {"Pause", false}},
    };
    for (const Case& c : cases) {
        const TrayMenu menu = build_tray_menu(c.state, UpdateStatus(status::Idle{}));
        EXPECT_EQ(shown(menu, "toggle"), c.toggle) << static_cast<int>(c.state);
        EXPECT_EQ(shown(menu, "pause"), c.pause) << static_cast<int>(c.state);
    }
}

TEST(TrayMenu, HasTenRowsInOrderWithTheShortcutOnToggleOnly)
{
    // Passing no update status still yields an "update" row, so the row count and order do not
    // depend on it.
    const TrayMenu menu = build_tray_menu(RecorderState::Recording, std::nullopt);
    std::vector<std::string> ids;
    for (const MenuRow& row : menu.rows) {
        ids.push_back(row.separator() ? "-" : row.id);
        // Compares two booleans, so it fails both when the toggle lacks its shortcut and when
        // another row, a separator included, has one.
        EXPECT_EQ(row.accelerator.has_value(), row.id == "toggle") << row.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"toggle", "pause", "-", "open", "update", "-", "feedback", "feature", "-", "quit"}));
    EXPECT_EQ(menu.find("toggle")->accelerator, "Ctrl+Shift+2");
    // Leaves out "toggle", "pause" and "update", whose enabled flags vary with the recorder state
    // or update status.
    for (std::string_view id : {"open", "feedback", "feature", "quit"})
        EXPECT_TRUE(menu.find(id)->enabled) << id;
    EXPECT_EQ(shown(menu, "open"), (Shown{"Open Pellix", true}));
    EXPECT_EQ(shown(menu, "feedback"), (Shown{"Send Feedback…", true}));
    EXPECT_EQ(shown(menu, "feature"), (Shown{"Request a Feature…", true}));
    EXPECT_EQ(shown(menu, "quit"), (Shown{"Quit Pellix", true}));
}

TEST(TrayMenu, UpdateRowFollowsTheUpdateStatus)
{
    struct Case {
        std::optional<UpdateStatus> update;
        Shown row;
    };
    // No status and Disabled give the same row, and Idle, UpToDate and Failed share another. Only
    // the version reaches the text: the failure reason, the notes and the 0.5 progress do not
    // appear in it.
    const std::vector<Case> cases{
        {std::nullopt, {"Updates Unavailable in This Build", false}},
        {status::Disabled{}, {"Updates Unavailable in This Build", false}},
        {status::Idle{}, {"Check for Updates…", true}},
        {status::UpToDate{}, {"Check for Updates…", true}},
        {status::Failed{"offline"}, {"Check for Updates…", true}},
        {status::Checking{}, {"Checking for Updates…", false}},
        {status::Available{"1.4.0", "notes"}, {"Install Pellix 1.4.0", true}},
        {status::Downloading{"1.4.0", 0.5}, {"Downloading Pellix 1.4.0…", false}},
        {status::Ready{"1.4.0", std::nullopt}, {"Restart to Update to 1.4.0", true}},
    };
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(shown(build_tray_menu(RecorderState::Idle, cases[index].update), "update"), cases[index].row)
            << "case " << index;
}

TEST(FeedbackUrl, FillsTheFourKindsAndRefusesOthers)
{
    EXPECT_EQ(feedback_url("https://pellix.app", "bug", "0.1.0"), "https://pellix.app/feedback?type=bug&v=0.1.0");
    EXPECT_EQ(feedback_url("https://pellix.app", "feature", "1.0"), "https://pellix.app/feedback?type=feature&v=1.0");
    // The address format is pinned by the two checks above, so here it is enough that these kinds
    // are accepted.
    for (std::string_view kind : {"feedback", "review"})
        EXPECT_TRUE(feedback_url("https://s", kind, "1").has_value()) << kind;
    // Kinds match exactly, including case, and anything else gives no address. Refusing "bug&x=1"
    // keeps a kind from adding a query parameter of its own.
    for (std::string_view kind : {"", "Bug", "open", "bug&x=1"})
        EXPECT_EQ(feedback_url("https://s", kind, "1"), std::nullopt) << kind;
}

} // namespace
} // namespace pellix_desktop_lib::tray
