// The menu-bar item's rules against a backend that notes what it is asked: the menu is replaced
// only when the recorder's state changes or the update row does, the title follows every
// refresh, and a menu that cannot be installed leaves the old one and is tried again.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/error.hpp"
#include "pellix_core/log/log.hpp"
#include "tray/tray.hpp"

namespace pellix_desktop_lib::tray {
namespace {

using pellix_core::domain::capture::RecorderState;
using updates::UpdateStatus;
namespace status = updates::update_status;

// Plays the menu bar for Tray. Accepted menus and titles are kept in the order they came, so a
// test counts installs with menus.size() and finds the current menu last.
class NotedBackend final : public TrayBackend {
public:
    pellix_core::Result<void> install_menu(const TrayMenu& menu) override
    {
        std::lock_guard lock(mutex);
        // The refusal works once: the flag clears itself, so the next install goes through. It
        // returns before push_back, so menus holds only what was really installed.
        if (refuse_next) {
            refuse_next = false;
            return std::unexpected(pellix_core::CoreError::platform("menu refused"));
        }
        menus.push_back(menu);
        return {};
    }

    void set_title(const std::optional<std::string>& title) override
    {
        std::lock_guard lock(mutex);
        titles.push_back(title);
    }

    // Reads a row of the newest menu and appends " (disabled)" to a disabled one, so one string
    // comparison checks both text and state. At least one menu must be installed and it must
    // contain the id.
    std::string shown(std::string_view id) const
    {
        std::lock_guard lock(mutex);
        const MenuRow* row = menus.back().find(id);
        return row->text + (row->enabled ? "" : " (disabled)");
    }

    // Mutable so that the const shown() can lock it.
    mutable std::mutex mutex;
    std::vector<TrayMenu> menus;
    std::vector<std::optional<std::string>> titles;
    bool refuse_next = false;
};

// The lambda reads `update` through `this` when the tray asks, so a test changes the update row by
// assigning the field. `backend` has to stay declared before `tray`, whose initialiser uses it.
struct TrayFixture {
    std::shared_ptr<NotedBackend> backend = std::make_shared<NotedBackend>();
    std::optional<UpdateStatus> update;
    Tray tray{backend, [this] { return update; }};
};

TEST(Tray, RebuildsTheMenuOnlyWhenTheRecorderStateChanges)
{
    TrayFixture fixture;
    ASSERT_TRUE(fixture.tray.create());
    ASSERT_EQ(fixture.backend->menus.size(), 1u);
    EXPECT_EQ(fixture.backend->shown("toggle"), "Start Recording");

    // Twice a second for two seconds of recording, a pause, then the save.
    for (std::uint64_t ms = 0; ms <= 2000; ms += 500)
        fixture.tray.refresh(ms, RecorderState::Recording);
    // Five refreshes, at 0, 500, 1000, 1500 and 2000 ms, share one state, so they add a single
    // menu to the one from create().
    EXPECT_EQ(fixture.backend->menus.size(), 2u);
    EXPECT_EQ(fixture.backend->shown("toggle"), "Stop Recording");
    fixture.tray.refresh(2000, RecorderState::Paused);
    fixture.tray.refresh(2000, RecorderState::Paused);
    EXPECT_EQ(fixture.backend->menus.size(), 3u);
    EXPECT_EQ(fixture.backend->shown("pause"), "Resume");
    fixture.tray.refresh(0, RecorderState::Finishing);
    fixture.tray.refresh(0, RecorderState::Idle);
    // Finishing and Idle are two further changes of state: 3 + 2 = 5.
    EXPECT_EQ(fixture.backend->menus.size(), 5u);
    EXPECT_EQ(fixture.backend->shown("toggle"), "Start Recording");
    EXPECT_EQ(fixture.backend->shown("pause"), "Pause (disabled)");

    // One title for each of the 5 + 2 + 1 + 1 = 9 refreshes; create() sets none. Time is cut to
    // whole seconds, so 500 ms still reads 00:00 and 1500 ms reads 00:01. Finishing shows a text
    // without time, and Idle passes nullopt.
    const std::vector<std::optional<std::string>> titles{"● 00:00", "● 00:00", "● 00:01", "● 00:01", "● 00:02",
        "❚❚ 00:02", "❚❚ 00:02", "Saving…", std::nullopt};
    EXPECT_EQ(fixture.backend->titles, titles);
}

TEST(Tray, AnUpdateChangeWhileRecordingKeepsTheRecordingRowsAndTitle)
{
    TrayFixture fixture;
    fixture.update = status::Idle{};
    ASSERT_TRUE(fixture.tray.create());
    fixture.tray.refresh(5000, RecorderState::Recording);
    const std::size_t titles = fixture.backend->titles.size();

    // Assigning the field calls nothing on the tray; the rebuild below has to fetch the new
    // status.
    fixture.update = status::Ready{"2.0.0", std::nullopt};
    fixture.tray.rebuild([] { return RecorderState::Recording; });
    // One menu from create(), one from the change to Recording, one from the rebuild.
    EXPECT_EQ(fixture.backend->menus.size(), 3u);
    EXPECT_EQ(fixture.backend->shown("update"), "Restart to Update to 2.0.0");
    EXPECT_EQ(fixture.backend->shown("toggle"), "Stop Recording");
    EXPECT_EQ(fixture.backend->shown("pause"), "Pause");
    EXPECT_EQ(fixture.backend->titles.size(), titles) << "a rebuild leaves the title alone";

    // The next tick of the same state does not rebuild again.
    fixture.tray.refresh(5500, RecorderState::Recording);
    EXPECT_EQ(fixture.backend->menus.size(), 3u);
    EXPECT_EQ(fixture.backend->titles.back(), "● 00:05");

    // A start holding the recorder: the menu keeps the state it was built for.
    fixture.update = status::Checking{};
    fixture.tray.rebuild([] { return std::nullopt; });
    EXPECT_EQ(fixture.backend->shown("toggle"), "Stop Recording");
    EXPECT_EQ(fixture.backend->shown("update"), "Checking for Updates… (disabled)");
}

TEST(Tray, AMenuThatCannotBeInstalledKeepsTheOldOneAndIsTriedAgain)
{
    TrayFixture fixture;
    ASSERT_TRUE(fixture.tray.create());
    // Installed after create(), so the single record expected below can come only from the refused
    // refresh.
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink installed(sink);

    fixture.backend->refuse_next = true;
    fixture.tray.refresh(1000, RecorderState::Recording);
    EXPECT_EQ(fixture.backend->menus.size(), 1u);
    EXPECT_EQ(fixture.backend->titles.back(), "● 00:01") << "the title is still rewritten";
    const auto records = sink->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, pellix_core::log::Level::Warn);
    EXPECT_EQ(records[0].target, "pellix_desktop_lib::tray");
    EXPECT_EQ(records[0].message, "could not rebuild tray menu");
    EXPECT_EQ(records[0].field("err"), pellix_core::CoreError::platform("menu refused").display());

    // The state the menu was built for is still idle, so the next tick builds it.
    fixture.tray.refresh(1500, RecorderState::Recording);
    // refuse_next cleared itself at the first try, so this one is accepted. Had the refused
    // refresh already counted Recording as shown, no second menu would appear here.
    EXPECT_EQ(fixture.backend->menus.size(), 2u);
    EXPECT_EQ(fixture.backend->shown("toggle"), "Stop Recording");
}

TEST(Tray, AnInitialMenuThatCannotBeInstalledFailsTheCreation)
{
    TrayFixture fixture;
    fixture.backend->refuse_next = true;
    EXPECT_FALSE(fixture.tray.create());
}

TEST(Tray, RefreshAndRebuildDoNothingBeforeTheItemExists)
{
    // Nothing is managed yet, so there is no tray to find; the check is that both calls return
    // normally.
    state::ManagedState managed;
    refresh_tray(managed, 1000, RecorderState::Recording);
    rebuild_tray_menu(managed);

    TrayFixture fixture;
    ASSERT_TRUE(fixture.tray.create());
    // The aliasing constructor with an empty owner gives a pointer to the fixture's tray that owns
    // nothing. ManagedState therefore never deletes a member of a stack object, but the pointer is
    // usable only while the fixture lives.
    std::shared_ptr<Tray> shared(std::shared_ptr<void>(), &fixture.tray);
    managed.manage(shared);
    refresh_tray(managed, 1000, RecorderState::Recording);
    EXPECT_EQ(fixture.backend->titles.back(), "● 00:01");
}

} // namespace
} // namespace pellix_desktop_lib::tray
