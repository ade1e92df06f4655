/*
 * Checks that BridgePermissions turns a permission kind into the name the module is called with,
 * and the module's integer code into a state or an error. The tests hand the backend an API table
 * of captureless lambdas, which note the name in one static FakePermissions and answer from its
 * code or opened field. A test therefore resets that object, sets the answer, calls the backend
 * and then reads the recorded names. The last test passes an empty table instead.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_macos_bridge/permissions.hpp"

namespace pellix_macos_bridge::permissions {
namespace {

using pellix_core::ErrorKind;
using pellix_core::domain::permission::all_permission_kinds;

struct FakePermissions {
    std::int32_t code = 0;
    bool opened = false;
    std::vector<std::string> status_names;
    std::vector<std::string> request_names;
    std::vector<std::string> open_names;
};

// Given by reference, so assigning a fresh FakePermissions clears the very object the lambdas
// write to. Cases share it and have to run one after another.
FakePermissions& fake()
{
    static FakePermissions state;
    return state;
}

ffi::BridgeApi permission_api()
{
    ffi::BridgeApi api;
    api.permission_status = [](const char* name) {
        fake().status_names.emplace_back(name);
        return fake().code;
    };
    api.permission_request = [](const char* name) {
        fake().request_names.emplace_back(name);
        return fake().code;
    };
    api.open_privacy_settings = [](const char* name) {
        fake().open_names.emplace_back(name);
        return fake().opened;
    };
    return api;
}

TEST(BridgePermissions, AsksByNameAndReadsEveryCode)
{
    struct Case {
        std::int32_t code;
        PermissionKind kind;
        std::string name;
        // A state means success is expected, and then error_kind and message are not read. With
        // nullopt an error of error_kind is expected, and an empty message is left unchecked.
        std::optional<PermissionState> state;
        ErrorKind error_kind;
        std::string message;
    };
    // Codes 0 to 3 stand for the four states, -2 and -3 have errors of their own, and the other
    // numbers here give a Platform error quoting code and name: 7 for screenRecording becomes
    // "bridge returned 7 for screenRecording". 4 is the first number past the states, so it tests
    // the upper bound.
    const Case cases[] = {
        {0, PermissionKind::ScreenRecording, "screenRecording", PermissionState::Granted, ErrorKind::Platform, ""},
        {1, PermissionKind::Microphone, "microphone", PermissionState::Denied, ErrorKind::Platform, ""},
        {2, PermissionKind::AudioCapture, "audioCapture", PermissionState::NotDetermined, ErrorKind::Platform, ""},
        {3, PermissionKind::Camera, "camera", PermissionState::Restricted, ErrorKind::Platform, ""},
        {-1, PermissionKind::Accessibility, "accessibility", std::nullopt, ErrorKind::Platform,
            "bridge returned -1 for accessibility"},
        {-2, PermissionKind::Camera, "camera", std::nullopt, ErrorKind::Platform,
            "camera needs a usage description in the desktop entry"},
        {-3, PermissionKind::SpeechRecognition, "speechRecognition", std::nullopt, ErrorKind::PermissionDenied,
            ""},
        {7, PermissionKind::ScreenRecording, "screenRecording", std::nullopt, ErrorKind::Platform,
            "bridge returned 7 for screenRecording"},
        {4, PermissionKind::InputMonitoring, "inputMonitoring", std::nullopt, ErrorKind::Platform,
            "bridge returned 4 for inputMonitoring"},
    };
    const BridgePermissions backend(permission_api());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fake() = FakePermissions{};
        fake().code = c.code;
        // Both calls run while the list is built, before either answer is checked, so status and
        // request must read one code alike. A failing ASSERT leaves the whole test, not just this
        // case.
        for (const auto& answer : {backend.status(c.kind), backend.request(c.kind)}) {
            if (c.state) {
                ASSERT_TRUE(answer.has_value()) << answer.error().display();
                EXPECT_EQ(*answer, *c.state);
            } else {
                ASSERT_FALSE(answer.has_value());
                EXPECT_EQ(answer.error().kind(), c.error_kind);
                if (!c.message.empty()) {
                    EXPECT_EQ(answer.error().message(), c.message);
                }
            }
        }
        EXPECT_EQ(fake().status_names, std::vector<std::string>{c.name});
        EXPECT_EQ(fake().request_names, std::vector<std::string>{c.name});
    }
}

TEST(BridgePermissions, OpenSettingsGivesTheModulesAnswerForEachName)
{
    const BridgePermissions backend(permission_api());
    for (const bool opened : {false, true}) {
        fake() = FakePermissions{};
        fake().opened = opened;
        for (const PermissionKind kind : all_permission_kinds)
            EXPECT_EQ(backend.open_settings(kind), opened);
        // The names build up over the inner loop, so this list pins both the spelling and the
        // order of all_permission_kinds; a new or moved kind has to be entered here too.
        EXPECT_EQ(fake().open_names,
            (std::vector<std::string>{"screenRecording", "microphone", "camera", "accessibility", "inputMonitoring",
                "speechRecognition", "audioCapture"}));
    }
}

TEST(BridgePermissions, AModuleWithoutTheFunctionsFailsPlainly)
{
    const BridgePermissions backend{ffi::BridgeApi{}};
    EXPECT_EQ(backend.status(PermissionKind::Camera).error().message(),
        "the media module does not provide pellix_permission_status");
    EXPECT_EQ(backend.request(PermissionKind::Camera).error().message(),
        "the media module does not provide pellix_permission_request");
    // The answer is a plain bool with no room for an error, so a missing function looks the same
    // as a module that answers false.
    EXPECT_FALSE(backend.open_settings(PermissionKind::Camera));
}

} // namespace
} // namespace pellix_macos_bridge::permissions
