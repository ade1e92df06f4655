/*
 * Checks how a process or an audio client is turned into an application identity, a bundle id with
 * a display name. The tests go from the id read out of a cgroup path, through its mapping to a
 * canonical bundle id, to identify_process, which ranks that id against window hints, desktop
 * entries and the executable. A temporary folder laid out like /proc lets most process tests
 * choose the cgroup and exe they need. Audio clients are identified by the properties they
 * declare, without any process lookup.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pellix_platform/identity/app_identity.hpp"

namespace pellix_platform::identity {
namespace {

namespace fs = std::filesystem;

// The id is what remains of the unit name once the launcher in front and the random part behind
// are taken off: app-gnome-teams-for-linux-12.scope loses gnome and 12 and keeps its inner dashes.
// A .service needs no random part, and what follows its @ is dropped. A scope with no id left, or
// a cgroup that is no application's unit, gives nullopt.
TEST(CgroupScope, FindsTheApplicationOfDesktopSessionScopesOnly)
{
    struct Case {
        std::string name;
        std::string cgroup;
        std::optional<std::string> id;
    };
    // The prefix starts with 0::/, the mark of the unified hierarchy. The cgroup v1 case cuts
    // these four characters off with substr(4) and writes them again after its own first line, so
    // the path stays the same. In the escaped case the doubled backslash yields the text \x2d,
    // systemd's escape for a dash inside a name.
    const std::string user = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/";
    const Case cases[] = {
        {"launcher and id", user + "app-gnome-firefox-4242.scope\n", "firefox"},
        {"escaped dash in id", user + "app-gnome-google\\x2dchrome-77.scope\n", "google-chrome"},
        {"unescaped dashes", user + "app-gnome-teams-for-linux-12.scope\n", "teams-for-linux"},
        {"flatpak", user + "app-flatpak-us.zoom.Zoom-3141.scope\n", "us.zoom.Zoom"},
        {"no launcher", user + "app-org.gnome.Terminal-99.scope\n", "org.gnome.Terminal"},
        {"service with instance", user + "app-gnome-slack@a1b2c3.service\n", "slack"},
        {"service", user + "app-KDE-org.kde.konsole.service\n", "org.kde.konsole"},
        {"snap", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/snap.discord.discord-1a2b.scope\n",
            "discord"},
        {"cgroup v1 lines before the unified one", "12:cpu:/\n0::/" + user.substr(4) + "app-gnome-zoom-1.scope\n",
            "zoom"},
        {"container root", "0::/\n", std::nullopt},
        {"login session", "0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
        {"system service", "0::/system.slice/pulseaudio.service\n", std::nullopt},
        {"init", "0::/init.scope\n", std::nullopt},
        {"scope without random part", user + "app-.scope\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app_id_from_cgroup(c.cgroup), c.id);
    }
}

// The lookup is by exact spelling: "zoom" is mapped, while "Zoom" comes back unchanged. An id
// without a mapping passes through as it is, so the result is never empty for these inputs.
TEST(CanonicalBundleId, MapsWellKnownLinuxNamesAndKeepsTheRest)
{
    EXPECT_EQ(canonical_bundle_id("zoom"), "us.zoom.xos");
    EXPECT_EQ(canonical_bundle_id("slack"), "com.tinyspeck.slackmacgap");
    EXPECT_EQ(canonical_bundle_id("firefox-esr"), "org.mozilla.firefox");
    EXPECT_EQ(canonical_bundle_id("teams-for-linux"), "com.microsoft.teams2");
    EXPECT_EQ(canonical_bundle_id("Zoom"), "Zoom");
    EXPECT_EQ(canonical_bundle_id("org.example.App"), "org.example.App");
}

// A /proc of our own making: one process with the given cgroup and executable.
class FakeProc : public ::testing::Test {
protected:
    // The pid in the folder's name keeps test processes running side by side apart. Removing the
    // folder first clears what an aborted run with the same pid may have left, as create_symlink
    // fails on a path that exists.
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("pellix-proc-" + std::to_string(getpid()));
        fs::remove_all(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // An empty exe leaves the link out, which is how the case with nothing known is made. The link
    // may dangle: the programs named here need not be installed for their paths to be read.
    void add_process(pid_t pid, const std::string& cgroup, const std::string& exe)
    {
        const fs::path dir = m_root / std::to_string(pid);
        fs::create_directories(dir);
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before identify_process reads it.
        std::ofstream(dir / "cgroup") << cgroup;
        if (!exe.empty())
            fs::create_symlink(exe, dir / "exe");
    }

    std::string root() const { return m_root.string(); }

private:
    fs::path m_root;
};

// The cases run from the strongest source to the weakest, and the first one also sets weaker
// sources against it: its hints point to Slack and its program is bwrap, yet the cgroup's
// us.zoom.Zoom wins. The entry is found by that original id and gives the name Zoom Workplace,
// while the bundle id is the mapped us.zoom.xos. The later cases use 0::/, which holds no
// application id, so that the next source is reached.
TEST_F(FakeProc, TakesTheStrongestIdentityAProcessHas)
{
    const DesktopEntries entries({
        {.id = "us.zoom.Zoom", .name = "Zoom Workplace", .startup_wm_class = "", .executable = "zoom"},
        {.id = "slack", .name = "Slack", .startup_wm_class = "Slack", .executable = "slack"},
        {.id = "org.gnome.Calculator", .name = "Calculator", .startup_wm_class = "", .executable = "gnome-calculator"},
    });
    struct Case {
        std::string name;
        std::string cgroup;
        std::string exe;
        ProcessHints hints;
        std::optional<AppIdentity> identity;
    };
    const Case cases[] = {
        {"app scope wins, named by its entry", "0::/app.slice/app-flatpak-us.zoom.Zoom-1.scope\n", "/usr/bin/bwrap",
            {.window_app_id = "org.other.App", .wm_class = "Slack"}, AppIdentity{"us.zoom.xos", "Zoom Workplace"}},
        {"window application id next", "0::/\n", "/usr/bin/gnome-calculator",
            {.window_app_id = "org.gnome.Calculator", .wm_class = ""},
            AppIdentity{"org.gnome.Calculator", "Calculator"}},
        {"desktop entry by window class", "0::/\n", "/opt/slack/electron", {.window_app_id = "", .wm_class = "slack"},
            AppIdentity{"com.tinyspeck.slackmacgap", "Slack"}},
        {"desktop entry by program", "0::/\n", "/usr/bin/zoom", {}, AppIdentity{"us.zoom.xos", "Zoom Workplace"}},
        {"window class lower-cased", "0::/\n", "/usr/lib/x/bin", {.window_app_id = "", .wm_class = "Discord"},
            AppIdentity{"com.hnc.Discord", "Discord"}},
        {"program last", "0::/\n", "/usr/bin/signal-desktop", {},
            AppIdentity{"org.whispersystems.signal-desktop", "signal-desktop"}},
        {"nothing known", "0::/\n", "", {}, std::nullopt},
    };
    // Each case gets a pid of its own, from 101 up, because the folders of earlier cases stay
    // until TearDown.
    pid_t pid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        add_process(++pid, c.cgroup, c.exe);
        EXPECT_EQ(identify_process(pid, c.hints, entries, root()), c.identity);
    }
    // No folder was made for this pid: a process that is gone gives nullopt, not an error.
    EXPECT_EQ(identify_process(99999, {}, entries, root()), std::nullopt);
}

// Control characters are dropped and invalid UTF-8 is replaced: the newline and the escape byte
// vanish, the printable [31m stays, and the lone \xFF becomes U+FFFD, the three bytes EF BF BD.
// The 200 letters of the second name are cut to 128.
TEST_F(FakeProc, NamesFromOtherProgramsAreOneCleanLineOfBoundedLength)
{
    const DesktopEntries entries({
        {.id = "evil", .name = "Evil\n\x1b[31mApp\xFF", .startup_wm_class = "", .executable = ""},
        {.id = "long", .name = std::string(200, 'x'), .startup_wm_class = "", .executable = ""},
    });
    add_process(1, "0::/app.slice/app-evil-1.scope\n", "");
    add_process(2, "0::/app.slice/app-long-1.scope\n", "");
    EXPECT_EQ(identify_process(1, {}, entries, root())->name, "Evil[31mApp\xEF\xBF\xBD");
    EXPECT_EQ(identify_process(2, {}, entries, root())->name, std::string(128, 'x'));

    AudioClientProperties accented;
    accented.process_binary = "app";
    std::string name;
    // 130 characters make 260 bytes, just over the cap when counted in characters.
    for (int i = 0; i < 130; ++i)
        name += "\xC3\xA9";
    accented.application_name = name;
    // 128 characters of two bytes each: the cap counts characters and never splits one.
    EXPECT_EQ(identify_audio_client(accented)->name.size(), 256u);
}

// A declared application id beats the portal id, which beats the binary. Without an application
// name the last part of the final bundle id serves: the binary zoom is mapped to us.zoom.xos first
// and is therefore named xos, not zoom.
TEST(AudioClient, DeclaredIdentityInOrderOfStrength)
{
    struct Case {
        std::string name;
        AudioClientProperties properties;
        std::optional<AppIdentity> identity;
    };
    const Case cases[] = {
        {"application id", {.application_id = "test.b", .portal_app_id = "", .process_binary = "parec", .application_name = ""},
            AppIdentity{"test.b", "b"}},
        {"portal id", {.application_id = "", .portal_app_id = "com.slack.Slack", .process_binary = "slack", .application_name = "Slack"},
            AppIdentity{"com.tinyspeck.slackmacgap", "Slack"}},
        {"binary", {.application_id = "", .portal_app_id = "", .process_binary = "zoom", .application_name = ""},
            AppIdentity{"us.zoom.xos", "xos"}},
        {"binary with a name", {.application_id = "", .portal_app_id = "", .process_binary = "zoom", .application_name = "ZOOM VoiceEngine"},
            AppIdentity{"us.zoom.xos", "ZOOM VoiceEngine"}},
        {"nothing declared", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(identify_audio_client(c.properties), c.identity);
    }
}

TEST(DesktopEntries, ReadsTheInstalledEntriesOfTheDataFolders)
{
    const fs::path data = fs::temp_directory_path() / ("pellix-xdg-" + std::to_string(getpid()));
    fs::create_directories(data / "applications");
    std::ofstream(data / "applications" / "org.example.Recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Example Recorder\nExec=/usr/bin/true --x\n"
           "StartupWMClass=ExampleRec\n";
    // Read before GIO looks at the folders for the first time in this process.
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    // This folder is never created. Pointing to it keeps the user's own entries out of the result.
    setenv("XDG_DATA_HOME", (data / "home").c_str(), 1);
    const DesktopEntries entries = DesktopEntries::installed();
    const DesktopEntry* entry = entries.by_id("org.example.Recorder");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "Example Recorder");
    // Only the file name of the program is kept from Exec, without its folder or arguments.
    EXPECT_EQ(entry->executable, "true");
    // The window class is compared without regard to case. The pointers are compared, not the
    // contents, so both lookups must lead to the very entry that by_id found inside entries.
    EXPECT_EQ(entries.matching("examplerec", ""), entry);
    EXPECT_EQ(entries.matching("", "true"), entry);
    EXPECT_EQ(entries.matching("other", "other"), nullptr);
    fs::remove_all(data);
}

// Reads the real /proc, as no root is passed. The identity depends on where the tests are started,
// from a desktop terminal or a container, so only its presence is checked.
TEST(IdentifyProcess, OurOwnProcessHasAnIdentity)
{
    const auto identity = identify_process(getpid(), {}, DesktopEntries({}));
    ASSERT_TRUE(identity.has_value());
    EXPECT_FALSE(identity->bundle_id.empty());
}

} // namespace
} // namespace pellix_platform::identity
