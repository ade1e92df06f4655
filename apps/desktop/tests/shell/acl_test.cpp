// The window rights of the shell's built-in commands: the catalogue, the resolved table, and the
// gate every page call passes.

#include <algorithm>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "shell/acl/invocation_gate.hpp"
#include "shell/acl/permission_catalogue.hpp"

namespace {

namespace acl = pellix_desktop_lib::shell::acl;
namespace bridge = pellix_desktop_lib::bridge;

// Each number is a module's count of commands, and every command yields one allow and one deny
// permission. Comparing the whole map at the end also catches a module that is missing or added.
TEST(PermissionCatalogue, HoldsAPairPerCommandOfEveryModule)
{
    const std::map<std::string_view, std::size_t> pairs{{"core:app", 16}, {"core:event", 4}, {"core:image", 5},
        {"core:menu", 22}, {"core:path", 8}, {"core:resources", 1}, {"core:tray", 12}, {"core:webview", 18},
        {"core:window", 79}, {"dialog", 5}, {"global-shortcut", 5}, {"updater", 4}};
    std::map<std::string_view, std::size_t> found;
    for (const auto& module : acl::catalogue()) {
        const auto permissions = acl::permissions_of(module);
        // Halving alone would hide an odd count or an uneven split, which is why the allows are
        // counted against the commands as well.
        found[module.module] = permissions.size() / 2;
        EXPECT_EQ(std::ranges::count(permissions, true, &acl::Permission::allows), std::ssize(module.commands)) << module.module;
        // Every default identifier names an allow of the module's own.
        for (auto identifier : module.default_set) {
            // A default set holds identifiers without the module's prefix, while permissions carry
            // it, so the two are joined before the search.
            const std::string full = std::string(module.module) + ":" + std::string(identifier);
            EXPECT_NE(std::ranges::find(permissions, full, &acl::Permission::identifier), permissions.end()) << full;
        }
    }
    EXPECT_EQ(found, pairs);
}

TEST(PermissionCatalogue, NamesPermissionsAfterTheirCommand)
{
    // The search result is dereferenced unchecked, so the module must be in the catalogue.
    const auto& window = *std::ranges::find(acl::catalogue(), "core:window", &acl::ModulePermissions::module);
    const auto permissions = acl::permissions_of(window);
    const auto allow = std::ranges::find(permissions, "core:window:allow-set-focus", &acl::Permission::identifier);
    const auto deny = std::ranges::find(permissions, "core:window:deny-set-focus", &acl::Permission::identifier);
    ASSERT_NE(allow, permissions.end());
    ASSERT_NE(deny, permissions.end());
    // Identifiers are written with hyphens and commands with underscores: allow-set-focus stands
    // for set_focus.
    EXPECT_EQ(std::tuple(allow->command, allow->allows, deny->command, deny->allows), std::tuple("set_focus", true, "set_focus", false));
    const auto& dialog = *std::ranges::find(acl::catalogue(), "dialog", &acl::ModulePermissions::module);
    for (const auto& permission : acl::permissions_of(dialog)) {
        // These permissions break the naming rule: ask and confirm have allow and deny identifiers
        // of their own, yet all of them govern the command message.
        if (permission.identifier.ends_with("-ask") || permission.identifier.ends_with("-confirm")) {
            EXPECT_EQ(permission.command, "message") << permission.identifier;
        }
    }
}

TEST(ResolvedTable, Grants95BuiltInCommandsEachToTheSixWindowsOfTheApplicationsPages)
{
    const auto table = acl::resolved_table();
    EXPECT_EQ(table.size(), 95u);
    for (const auto& entry : table) {
        EXPECT_TRUE(entry.command.starts_with("plugin:")) << entry.command;
        // The comparison includes order, so the windows must be listed alphabetically as here.
        EXPECT_EQ(std::vector(entry.windows.begin(), entry.windows.end()),
            (std::vector<std::string_view>{"area-picker", "call-prompt", "capture-bar", "countdown", "main", "notes"}));
        EXPECT_TRUE(entry.webviews.empty());
        EXPECT_TRUE(entry.local);
    }
    // Entries read like "plugin:window|close". Skipping the 7 characters of "plugin:" and stopping
    // before the bar leaves "window". The counts add up to the 95 above: app, webview and window
    // are granted in part, and dialog, global-shortcut and updater do not appear at all.
    std::map<std::string, int> per_module;
    for (const auto& entry : table)
        ++per_module[entry.command.substr(7, entry.command.find('|') - 7)];
    EXPECT_EQ(per_module, (std::map<std::string, int>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22}, {"path", 8},
                              {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 31}}));
}

// What one call led to: the outcome stays empty until a reply is given, and the two counters show
// which handler the gate chose.
struct Answer {
    bool handled = false;
    std::optional<bridge::ReplyOutcome> outcome;
    std::string json;
    int builtins = 0;
    int application = 0;
};

// Sends one call through a new gate with counting handlers. The Answer is shared because both
// handlers and the reply callback write to it.
Answer call(std::string command, std::string label)
{
    auto answer = std::make_shared<Answer>();
    auto handler = acl::gate_invocations(
        [answer](bridge::Invocation& invocation, const acl::ResolvedEntry& grant) {
            ++answer->builtins;
            invocation.reply.resolve(bridge::json_string(grant.command));
        },
        [answer](bridge::Invocation& invocation) {
            ++answer->application;
            if (invocation.command != "app_info")
                return false;
            invocation.reply.resolve("{}");
            return true;
        });
    bridge::Reply reply(command, [answer](bridge::ReplyOutcome outcome, std::string json) {
        answer->outcome = outcome;
        answer->json = std::move(json);
    });
    bridge::Invocation invocation{command, pellix_core::json::Node::object(), std::move(label), std::move(reply)};
    answer->handled = handler(invocation);
    // The reply is still open when no handler took the call, so the rejection arrives through the
    // same callback and fills outcome and json.
    if (!answer->handled)
        bridge::reject_unhandled(invocation);
    return *answer;
}

// A refused built-in still counts as handled: the gate rejects it itself, and it never falls
// through to the application's handler.
TEST(InvocationGate, LetsThroughOnlyWhatTheCallingWindowIsGranted)
{
    struct Case {
        std::string label;
        std::string command;
        bool allowed;
    };
    // A bare "plugin:", an unknown module and a window outside the table are refused with the same
    // message as a known command that has no grant.
    const std::array<Case, 12> cases{{
        {"capture-bar", "plugin:window|start_dragging", true},
        {"notes", "plugin:window|close", true},
        {"main", "plugin:window|internal_toggle_maximize", true},
        {"countdown", "plugin:event|listen", true},
        {"capture-bar", "plugin:window|hide", false},
        {"main", "plugin:window|create", false},
        {"main", "plugin:window|set_position", false},
        {"main", "plugin:dialog|open", false},
        {"main", "plugin:updater|check", false},
        {"main", "plugin:", false},
        {"main", "plugin:nope|x", false},
        {"settings", "plugin:window|start_dragging", false},
    }};
    for (const auto& c : cases) {
        const Answer answer = call(c.command, c.label);
        EXPECT_TRUE(answer.handled);
        EXPECT_EQ(answer.application, 0) << c.command;
        if (c.allowed) {
            EXPECT_EQ(answer.builtins, 1) << c.label << " " << c.command;
            EXPECT_EQ(answer.outcome, bridge::ReplyOutcome::Resolve);
        } else {
            EXPECT_EQ(answer.builtins, 0) << c.label << " " << c.command;
            EXPECT_EQ(answer.outcome, bridge::ReplyOutcome::Reject);
            EXPECT_EQ(answer.json, bridge::json_string("Command " + c.command + " not allowed by ACL"));
        }
    }
}

// Window rights do not apply to the application's commands, so even a label that is in no grant
// reaches the router. An unknown name is left unhandled and gets "not found", not the message
// about the ACL.
TEST(InvocationGate, HandsTheApplicationsCommandsToItsRouterFromAnyWindow)
{
    for (std::string label : {"main", "capture-bar", "a-window-of-its-own"}) {
        const Answer known = call("app_info", label);
        EXPECT_EQ(std::tuple(known.application, known.builtins), std::tuple(1, 0));
        EXPECT_EQ(known.outcome, bridge::ReplyOutcome::Resolve);
        const Answer unknown = call("no_such_command", label);
        EXPECT_FALSE(unknown.handled);
        EXPECT_EQ(unknown.json, bridge::json_string("Command no_such_command not found"));
    }
}

} // namespace
