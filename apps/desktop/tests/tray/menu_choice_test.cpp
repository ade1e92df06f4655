// What the menu-bar item's entries do, against the real recorder and an update service that
// notes what it is asked: the update row by status, a refused restart, a refused pause, and the
// feedback pages.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/test_app.hpp"
#include "pellix_core/log/log.hpp"
#include "tray/menu_choice.hpp"

namespace pellix_desktop_lib::tray {
namespace {

using updates::UpdateStatus;
namespace status = updates::update_status;

// Records calls instead of acting on them. A test sets now before choosing an entry and reads
// calls afterwards; an empty refusal means the restart is accepted, while a text means it is
// refused for that reason.
class NotedUpdates final : public UpdateRow {
public:
    UpdateStatus status_now() const override { return now; }
    void start_install() override { calls.push_back("install"); }
    void start_check_and_install() override { calls.push_back("check"); }
    std::optional<std::string> restart_into_update() override
    {
        calls.push_back("restart");
        return refusal;
    }
    // The callback is dropped, so assigning now notifies nobody; the menu code sees the new status
    // only when it asks for it.
    void on_status_change(std::function<void()>) override {}

    UpdateStatus now = status::Idle{};
    std::optional<std::string> refusal;
    std::vector<std::string> calls;
};

class NoBar final : public flow::CaptureBarWindows {
public:
    bool has_window(std::string_view) const override { return false; }
    void close_window(std::string) override {}
    // Counts the request and reports success, which is what the empty braces mean for a
    // Result<void>. With has_window fixed at false, no bar ever counts as open already.
    pellix_core::Result<void> show_capture_bar(const std::optional<std::string>&) override
    {
        ++shown;
        return {};
    }
    int shown = 0;
};

// services must stay the last member: members are initialised in declaration order, and its
// initialiser uses test.app and bar. Its lambdas also capture this, so a Menu has to be used where
// it was built; a copied or moved one would still act on the old object.
struct Menu {
    flow::testing::TestApp test;
    NoBar bar;
    std::shared_ptr<NotedUpdates> updates = std::make_shared<NotedUpdates>();
    bool registered = true;
    int quits = 0;
    std::vector<std::string> opened;
    // The update service is looked up through a lambda on each call, so clearing registered after
    // construction still takes effect and yields a null pointer.
    MenuChoiceServices services{test.app, bar, [this] { return registered ? updates : nullptr; }, [this] { ++quits; },
        [this](const std::string& address) { opened.push_back(address); }, "https://pellix.example", "1.2.3"};

    void choose(std::string_view id) { on_tray_menu_event(services, id); }
};

TEST(MenuChoice, TheUpdateEntryActsByTheStatus)
{
    struct Case {
        UpdateStatus now;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {status::Available{"2.0.0", std::nullopt}, {"install"}},
        {status::Ready{"2.0.0", std::nullopt}, {"restart"}},
        {status::Idle{}, {"check"}},
        {status::UpToDate{}, {"check"}},
        {status::Failed{"offline"}, {"check"}},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // Each case gets a new Menu, so calls noted for one status cannot leak into the next.
        // Comparing the whole vector also proves that the choice led to exactly one call.
        Menu menu;
        menu.updates->now = cases[index].now;
        menu.choose("update");
        EXPECT_EQ(menu.updates->calls, cases[index].calls) << "case " << index;
        // No window is touched even for Ready, because refusal is unset there and the restart
        // counts as accepted.
        EXPECT_TRUE(menu.test.windows->calls().empty()) << "case " << index;
    }

    Menu unregistered;
    unregistered.registered = false;
    unregistered.choose("update");
    // The fixture keeps its own pointer to the service although the lambda hands out null, so it
    // can still be inspected for calls.
    EXPECT_TRUE(unregistered.updates->calls.empty());
}

TEST(MenuChoice, ARefusedRestartIsLoggedAndShowsMain)
{
    Menu menu;
    menu.updates->now = status::Ready{"2.0.0", std::nullopt};
    menu.updates->refusal = "Stop the recording before restarting to update.";
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    // Installed after the Menu is built, so anything logged during its construction cannot upset
    // the exact record count below.
    pellix_core::log::ScopedSink installed(sink);
    menu.choose("update");
    EXPECT_EQ(menu.test.windows->calls(), (std::vector<std::string>{"show"}));
    const auto records = sink->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, pellix_core::log::Level::Warn);
    EXPECT_EQ(records[0].target, "pellix_desktop_lib::tray");
    EXPECT_EQ(records[0].message, "restart to update refused");
    // The reason travels as a field named "message", apart from the record's own message, which
    // stays a fixed text.
    EXPECT_EQ(records[0].field("message"), "Stop the recording before restarting to update.");
}

TEST(MenuChoice, PauseWhileIdleDoesNothingAndTheOtherEntriesAct)
{
    Menu menu;
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink installed(sink);
    menu.choose("pause");
    EXPECT_TRUE(sink->records().empty()) << "an idle recorder is not paused, nor is that a failure";
    EXPECT_TRUE(menu.test.published().empty());

    menu.choose("open");
    menu.choose("toggle");
    menu.choose("feedback");
    menu.choose("feature");
    menu.choose("quit");
    menu.choose("no-such-entry");
    // Checked after all the choices, so these totals also show that the unknown id had no effect:
    // one "show", one capture bar, two pages and one quit.
    EXPECT_EQ(menu.test.windows->calls(), (std::vector<std::string>{"show"}));
    EXPECT_EQ(menu.bar.shown, 1);
    EXPECT_EQ(menu.opened, (std::vector<std::string>{"https://pellix.example/feedback?type=feedback&v=1.2.3",
                               "https://pellix.example/feedback?type=feature&v=1.2.3"}));
    EXPECT_EQ(menu.quits, 1);
}

} // namespace
} // namespace pellix_desktop_lib::tray
