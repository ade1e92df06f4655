/*
 * Checks what the C interface answers about permissions on Linux, where status and request give
 * the same code and no settings pane opens. Some answers depend on the machine, so the tests look
 * at /dev or a speech model folder themselves, or require a test display or audio server, and
 * expect the code that follows from it. DISPLAY, XDG_SESSION_TYPE and PULSE_SERVER are overridden
 * within a scope, and the calls that should see the change are made inside it. Being refused by
 * the audio server needs more: a second socket and a child process that runs as another user.
 */
#include "permissions/permission.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PellixBridge.h"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"

// posix_spawnp takes the environment as an argument; this hands pactl the variables of the test
// process.
extern char** environ;

namespace pellix_bridge::permissions {
namespace {

using pellix_testing::ScopedEnvironment;

// Plain numbers instead of results of permission_code, so a changed code fails here.
constexpr std::int32_t granted = 0;
constexpr std::int32_t denied = 1;
constexpr std::int32_t not_determined = 2;
constexpr std::int32_t unknown = -1;

// A std::string cannot be made from a null pointer; nullopt stands for a variable that is not set.
std::optional<std::string> environment_value(const char* text)
{
    return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

// Status and request answer alike on Linux, where nothing is asked.
void expect_both_answer(const char* name, std::int32_t expected)
{
    SCOPED_TRACE(name == nullptr ? "null name" : name);
    EXPECT_EQ(pellix_permission_status(name), expected);
    EXPECT_EQ(pellix_permission_request(name), expected);
}

TEST(PermissionNames, OnlyTheSevenExactNamesAreKnown)
{
    // The std::string supplies the terminating zero a C string needs, and the temporary lives
    // until the call has returned.
    for (const PermissionEntry& entry : permission_table)
        EXPECT_EQ(permission_named(std::string(entry.name).c_str()), entry.permission) << entry.name;

    // Names match byte for byte: another case, a trailing space or a stray byte that is not UTF-8
    // makes a name unknown, just as an empty string and null are.
    const char* unknown_names[] = {
        "",
        "Camera",
        "SCREENRECORDING",
        "camera ",
        "camera\xFF",
        "Privacy_Camera",
        nullptr,
    };
    for (const char* name : unknown_names) {
        SCOPED_TRACE(name == nullptr ? "null" : name);
        EXPECT_EQ(permission_named(name), std::nullopt);
        expect_both_answer(name, unknown);
        EXPECT_FALSE(pellix_open_privacy_settings(name));
    }
}

TEST(PermissionCodes, EachStateHasItsOwnCode)
{
    // Codes from 0 up are states of a permission; the negative ones say why there is no state to
    // give.
    const std::pair<PermissionState, std::int32_t> cases[] = {
        {PermissionState::Granted, 0},
        {PermissionState::Denied, 1},
        {PermissionState::NotDetermined, 2},
        {PermissionState::Restricted, 3},
        {PermissionState::UnknownName, -1},
        {PermissionState::MissingUsageDescription, -2},
        {PermissionState::NotAnApplication, -3},
    };
    for (auto [state, code] : cases)
        EXPECT_EQ(permission_code(state), code);
}

TEST(PrivacySettings, NoPaneOpensOnLinux)
{
    for (const PermissionEntry& entry : permission_table)
        EXPECT_FALSE(pellix_open_privacy_settings(std::string(entry.name).c_str())) << entry.name;
}

TEST(Permissions, AudioCaptureIsNeverDetermined)
{
    expect_both_answer("audioCapture", not_determined);
}

TEST(Permissions, CameraAndSpeechFollowWhatTheMachineHas)
{
    bool has_video_node = false;
    std::error_code error;
    // With the error code, a /dev that cannot be opened gives no entries instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error))
        has_video_node = has_video_node || entry.path().filename().string().starts_with("video");
    if (has_video_node) {
        // A node alone does not settle the answer, since this user may or may not be allowed to
        // open it, so both codes are accepted.
        std::int32_t camera = pellix_permission_status("camera");
        EXPECT_TRUE(camera == granted || camera == denied) << camera;
    } else {
        expect_both_answer("camera", not_determined);
    }

    const bool has_model = std::filesystem::is_directory("/usr/share/pocketsphinx/model/en-us/en-us", error);
    expect_both_answer("speechRecognition", has_model ? granted : not_determined);
}

TEST(Permissions, XFacilitiesNeedAnXDisplayOutsideWayland)
{
    // A fatal failure inside a helper ends only the helper; the macro ends the test as well,
    // before a missing DISPLAY would be made into a string.
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    // Copied, because the pointer getenv gives may not stay valid once the loop changes the
    // variable.
    const std::string test_display = std::getenv("DISPLAY");
    struct Case {
        const char* name;
        std::optional<std::string> display;
        std::optional<std::string> session;
        std::int32_t screen_recording;
        std::int32_t accessibility;
        std::int32_t input_monitoring;
    };
    const Case cases[] = {
        {"the test server, no session type", test_display, std::nullopt, granted, granted, granted},
        {"the test server in an X11 session", test_display, "x11", granted, granted, granted},
        {"XWayland in a Wayland session cannot see the desktop", test_display, "wayland", not_determined, granted,
            granted},
        {"a display that does not exist", pellix_testing::absent_display, std::nullopt, not_determined, not_determined,
            not_determined},
        {"no DISPLAY", std::nullopt, std::nullopt, not_determined, not_determined, not_determined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both overrides end with each round, so no case runs with the variables of the one
        // before.
        ScopedEnvironment display("DISPLAY", c.display);
        ScopedEnvironment session("XDG_SESSION_TYPE", c.session);
        expect_both_answer("screenRecording", c.screen_recording);
        expect_both_answer("accessibility", c.accessibility);
        expect_both_answer("inputMonitoring", c.input_monitoring);
    }
}

// Runs pactl (no shell) against the test audio server and gives what it printed, none when it failed.
std::optional<std::string> run_pactl(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "pactl");
    // Filled once the program's name is in place: the pointers lead into the strings of arguments,
    // and a later insertion could move those.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int output[2];
    // The flag closes both pipe ends in pactl when it starts. The copy that dup2 puts on standard
    // output does not take the flag over, so that one stays open.
    if (pipe2(output, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, "pactl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closed before reading: while this process held a write end, read would wait for ever instead
    // of reporting the end.
    close(output[1]);
    std::string printed;
    char buffer[256];
    // Reads to the end before waiting for the process, as pactl would block on a full pipe and
    // never exit. After a failed spawn nothing is read.
    for (ssize_t count; spawned == 0 && (count = read(output[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(count));
    close(output[0]);
    int status = 0;
    // The pid means something only if the spawn succeeded, so that is tested first and waitpid is
    // then left out.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return printed;
}

TEST(Permissions, MicrophoneNeedsAnAudioServerWithADefaultSource)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_audio_server());
    expect_both_answer("microphone", granted);

    // With no server to ask, nobody has refused anything, so the answer is undetermined and not
    // denied.
    ScopedEnvironment server("PULSE_SERVER", environment_value(pellix_testing::absent_audio_server));
    expect_both_answer("microphone", not_determined);
}

// The microphone status as another user sees it: the audio server trusts a client of its own user
// whatever the socket's options, so only a client of another user can be refused. Needs root.
std::optional<std::int32_t> microphone_status_as_nobody()
{
    constexpr uid_t nobody = 65534;
    pid_t child = fork();
    if (child == 0) {
        // The group goes first: once setuid has given up root, setgid would be refused.
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(100);
        // An exit status holds only 0 to 255, so the code is moved up by 10 to carry negative
        // ones: −1 travels as 9 and denied as 11, while 100 stays free for a failed change of
        // user.
        _exit(pellix_permission_status("microphone") + 10);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return std::nullopt;
    return WEXITSTATUS(status) - 10;
}

// A second socket of the test server that admits no other user: the server answers, and refuses.
TEST(Permissions, MicrophoneIsDeniedWhenTheServerRefusesUs)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_audio_server());
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can connect as another user, whom the audio server may refuse";
    // The pid keeps the sockets of two test runs at the same time apart.
    const std::filesystem::path socket = std::filesystem::temp_directory_path()
        / ("pellix-refusing-" + std::to_string(getpid()));
    auto module = run_pactl({"load-module", "module-native-protocol-unix", "socket=" + socket.string(),
        "auth-anonymous=0", "auth-cookie-enabled=0"});
    ASSERT_TRUE(module) << "pactl could not load a second native protocol socket";
    {
        ScopedEnvironment server("PULSE_SERVER", "unix:" + socket.string());
        // Not an ASSERT, so that after a wrong answer the module is still unloaded below.
        EXPECT_EQ(microphone_status_as_nobody(), denied);
    }
    // By index: the module's name would also unload the socket the other tests use.
    std::string index = module->substr(0, module->find('\n'));
    // pactl printed the index with a line end, which is cut off above. The override of
    // PULSE_SERVER is over by now, so this goes to the server's usual address and not to the
    // refusing socket.
    EXPECT_TRUE(run_pactl({"unload-module", index}));
}

} // namespace
} // namespace pellix_bridge::permissions
