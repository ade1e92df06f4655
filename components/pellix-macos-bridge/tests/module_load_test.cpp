// The module opened at run time, as the shell opens it: the real module's table is the linked one,
// whichever thread asks first; anything else that answers to the name is a clear error or a table
// whose missing functions fail by name, never a crash.

#include <array>
#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_macos_bridge/module_load.hpp"
#include "pellix_macos_bridge/permissions.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

using Slots = std::array<std::uintptr_t, sizeof(BridgeApi) / sizeof(std::uintptr_t)>;

Slots slots_of(const BridgeApi& api) { return std::bit_cast<Slots>(api); }

TEST(ModuleLoad, TheRealModulesTableIsTheLinkedOneForEveryThreadThatWaits)
{
    const Slots linked = slots_of(BridgeApi::linked());
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "opened on its own thread" : "opened by the first table()");
        auto load = started ? ModuleLoad::start(PELLIX_MEDIA_MODULE) : std::make_shared<ModuleLoad>(PELLIX_MEDIA_MODULE);
        std::vector<pellix_core::Result<BridgeApi>> tables(4, std::unexpected(pellix_core::CoreError::platform("unset")));
        std::vector<std::thread> waiters;
        for (auto& table : tables)
            waiters.emplace_back([&table, load] { table = load->table(); });
        for (auto& waiter : waiters)
            waiter.join();
        for (const auto& table : tables) {
            ASSERT_TRUE(table.has_value()) << table.error().display();
            EXPECT_EQ(slots_of(*table), linked);
        }
        EXPECT_TRUE(query_bridge_version(*tables[0]).starts_with("PellixBridge "));
        // Begun after the load (the shell's hook begins it once its own start allows): the same table.
        load->begin();
        const auto again = load->table();
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(slots_of(*again), linked);
    }
}

TEST(ModuleLoad, WhatIsNotTheModuleIsAnErrorOrATableThatNamesWhatItLacks)
{
    pellix_testing::ScratchFolder folder;
    const auto not_elf = folder / "libPellixBridge.so.0";
    std::ofstream(not_elf) << "not a module";
    struct Case {
        const char* name;
        std::string file;
        // Empty: it opens.
        std::string error_start;
    };
    const Case cases[] = {
        {"no such file", (folder / "missing.so").string(),
            "the media module could not be loaded: " + (folder / "missing.so").string() + ": cannot open"},
        {"not a shared library", not_elf.string(), "the media module could not be loaded: " + not_elf.string() + ": "},
        {"a library without the functions", "libm.so.6", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto table = ModuleLoad::start(c.file)->table();
        if (!c.error_start.empty()) {
            ASSERT_FALSE(table.has_value());
            EXPECT_EQ(table.error().kind(), pellix_core::ErrorKind::Platform);
            EXPECT_TRUE(table.error().message().starts_with(c.error_start)) << table.error().message();
            continue;
        }
        ASSERT_TRUE(table.has_value()) << table.error().display();
        EXPECT_EQ(slots_of(*table), Slots{});
        EXPECT_EQ(query_bridge_version(*table), "");
        const auto status = permissions::BridgePermissions(*table).status(pellix_core::domain::permission::PermissionKind::ScreenRecording);
        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error().message(), "the media module does not provide pellix_permission_status");
    }
}

} // namespace
} // namespace pellix_macos_bridge::ffi
