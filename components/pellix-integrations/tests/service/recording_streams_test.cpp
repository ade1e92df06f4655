/*
 * Checks how recording_processes turns audio source outputs into the applications that are
 * recording. Fake process folders, a table of desktop entries and hand-built streams go in, and
 * the processes it returns are compared with expected values. The first test covers which
 * identity, name and pid a stream gets, the second whether it counts as running input. Both feed
 * one stream per call, so a result belongs to its case alone.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "pellix_testing/scratch_folder.hpp"
#include "service/recording_streams.hpp"

namespace pellix_integrations::service {
namespace {

namespace identity = pellix_platform::identity;
namespace pulse = pellix_platform::pulse;
using pellix_testing::ScratchFolder;
using pellix_testing::write_content;

// A /proc of the test's own: each process with its parent, its program and, when given, its cgroup.
class FakeProc {
public:
    // Call it once per pid: create_symlink throws when the link is already there. The default
    // cgroup is the root one, which names no application scope.
    void add(pid_t pid, pid_t parent, const std::string& program, const std::string& cgroup = "0::/\n")
    {
        const std::filesystem::path folder = m_root / std::to_string(pid);
        std::filesystem::create_directories(folder);
        const std::string name = std::filesystem::path(program).filename().string();
        write_content(
            folder / "stat", std::to_string(pid) + " (" + name + ") S " + std::to_string(parent) + " 1 1 0 -1\n");
        write_content(folder / "cgroup", cgroup);
        // The link may dangle, so the programs named here need not be installed on the machine
        // that runs the tests.
        std::filesystem::create_symlink(program, folder / "exe");
    }
    std::string root() const { return m_root.path().string(); }

private:
    ScratchFolder m_root;
};

// What a client declares: its program, and when given its name and application id.
identity::AudioClientProperties declared(std::string binary, std::string name = {}, std::string id = {})
{
    // The parameters are all strings and are taken as program, name, id; swapped arguments would
    // still compile.
    identity::AudioClientProperties properties;
    properties.application_id = std::move(id);
    properties.process_binary = std::move(binary);
    properties.application_name = std::move(name);
    return properties;
}

// Without a pid, only the declared properties are left to identify the stream by.
pulse::SourceOutput stream(identity::AudioClientProperties properties, std::optional<pid_t> pid = std::nullopt)
{
    pulse::SourceOutput output;
    output.owner.properties = std::move(properties);
    output.owner.process_id = pid;
    return output;
}

TEST(RecordingStreamsTest, NamesTheApplicationBehindEachStream)
{
    FakeProc proc;
    // A browser and the helper in which it records; an app in the session's scope for Zoom; a
    // command-line recorder that the desktop knows nothing of.
    proc.add(100, 1, "/opt/google/chrome/chrome");
    proc.add(101, 100, "/opt/google/chrome/chrome");
    // The application id sits inside the scope's name, between the launcher (gnome) and the
    // trailing number: us.zoom.Zoom. That number is unrelated to the pid, 200.
    proc.add(200, 1, "/opt/zoom/zoom",
        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-us.zoom.Zoom-4242.scope\n");
    proc.add(300, 1, "/usr/bin/pacat");
    // Chrome is the only entry, so Zoom and pacat have to be named from something else.
    const identity::DesktopEntries entries({{"google-chrome", "Google Chrome", "", "chrome"}});

    struct Case {
        const char* name;
        pulse::SourceOutput output;
        // nullopt expects no process at all, not one with a blank name.
        std::optional<AudioProcess> expected;
    };
    // Where no name is declared, the expected name is the last dotted part of the id: us.zoom.xos
    // gives xos, com.hnc.Discord gives Discord, and pacat, having no dots, stays whole. The pid
    // expected is the stream's own, so the browser's helper keeps 101 rather than its parent's
    // 100.
    const Case cases[] = {
        // what the client declares, when the desktop does not name its process
        {"a declared program", stream(declared("zoom")), AudioProcess{"us.zoom.xos", "xos", {}, true}},
        {"a declared name", stream(declared("zoom", "Zoom")), AudioProcess{"us.zoom.xos", "Zoom", {}, true}},
        {"a declared id over the program", stream(declared("pacat", "", "com.hnc.Discord"), 300),
            AudioProcess{"com.hnc.Discord", "Discord", 300, true}},
        {"nothing declared: the program", stream({}, 300), AudioProcess{"pacat", "pacat", 300, true}},
        {"nothing to name it by", stream({}), std::nullopt},
        // the desktop's identity of the responsible process wins over any claim
        {"a browser's helper is the browser", stream(declared("chrome", "Audio"), 101),
            AudioProcess{"com.google.Chrome", "Google Chrome", 101, true}},
        {"the session's app scope", stream(declared("other"), 200), AudioProcess{"us.zoom.xos", "Zoom", 200, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto processes = recording_processes({c.output}, entries, proc.root());
        if (!c.expected) {
            EXPECT_TRUE(processes.empty());
            continue;
        }
        // Fatal on purpose: it leaves the test before processes[0] could be read from an empty
        // list.
        ASSERT_EQ(processes.size(), 1u);
        EXPECT_EQ(processes[0], *c.expected);
    }
}

TEST(RecordingStreamsTest, OnlyALiveMicrophoneStreamRecordsInput)
{
    struct Case {
        const char* name;
        bool corked;
        bool monitor;
        bool meter;
        bool running_input;
    };
    // Each flag is set alone, so every one of them must be enough by itself to clear
    // running_input.
    const Case cases[] = {
        {"a recorder of the microphone", false, false, false, true},
        {"a paused recorder", true, false, false, false},
        {"a recorder of what a sink plays", false, true, false, false},
        {"a volume meter", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pulse::SourceOutput output = stream(declared("zoom"));
        output.corked = c.corked;
        output.source_is_monitor = c.monitor;
        output.peak_meter = c.meter;
        // The stream has no pid and its declared program is enough to name it, so neither desktop
        // entries nor a real process folder is needed.
        const auto processes = recording_processes({output}, identity::DesktopEntries({}), "/nonexistent");
        // A paused, monitor or meter stream is still listed; only its running_input differs.
        ASSERT_EQ(processes.size(), 1u);
        EXPECT_EQ(processes[0].running_input, c.running_input);
    }
}

} // namespace
} // namespace pellix_integrations::service
