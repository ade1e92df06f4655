/*
 * Covers the way a permission travels between its C++ value, its JSON name, its C string and the
 * number a bridge call returns. One table of kinds and names drives the reading, writing and C
 * string tests, so the three forms are held to the same spelling. The refusal tests compare the
 * error kind as well as the full message. The final test checks what the three types register
 * about themselves, where the declared C++ names count instead of the JSON ones.
 */
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "description_checks.hpp"
#include "pellix_core/domain/permission.hpp"
#include "pellix_core/domain/permission_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::domain::permission {
namespace {

using describe::DataType;

// Shared end of the unknown variant messages. It lists the names in the order of every_kind, so a
// new or moved kind has to be changed in both places.
constexpr std::string_view seven_names = "expected one of `screenRecording`, `microphone`, `camera`, `accessibility`, "
                                         "`inputMonitoring`, `speechRecognition`, `audioCapture`";

// Pairs a kind with its exact JSON name.
struct Named {
    PermissionKind kind;
    std::string_view name;
};

constexpr Named every_kind[] = {
    {PermissionKind::ScreenRecording, "screenRecording"},
    {PermissionKind::Microphone, "microphone"},
    {PermissionKind::Camera, "camera"},
    {PermissionKind::Accessibility, "accessibility"},
    {PermissionKind::InputMonitoring, "inputMonitoring"},
    {PermissionKind::SpeechRecognition, "speechRecognition"},
    {PermissionKind::AudioCapture, "audioCapture"},
};

// A kind may be written as a plain string or as an object whose single key is the name and whose
// value is null. Both forms read to the same kind, but writing gives the plain string.
TEST(PermissionKind, EveryNameReadsAloneOrAsTheKeyOfANullMember)
{
    for (const Named& named : every_kind) {
        SCOPED_TRACE(named.name);
        // A default node is JSON null. Passing it must give the same result as passing no value at
        // all.
        const json::Node null;
        EXPECT_EQ(kind_from_name(named.name), named.kind);
        EXPECT_EQ(kind_from_name(named.name, &null), named.kind);
        std::string quoted = "\"" + std::string(named.name) + "\"";
        EXPECT_EQ(json::from_value_text<PermissionKind>(quoted), named.kind);
        EXPECT_EQ(json::from_value_text<PermissionKind>("{" + quoted + ":null}"), named.kind);
        EXPECT_EQ(json::to_text(named.kind), quoted);
    }
}

TEST(PermissionKind, RefusesEverythingButOneExactName)
{
    struct Case {
        const char* name;
        std::string_view argument;
        json::JsonError::Kind kind;
        std::string error;
    };
    // The cases show the order of the checks. An unknown name is reported even when its value is
    // wrong too, so Camera with true is an unknown variant, while inputMonitoring with true is a
    // type error. An object with two members is refused for its size although each member alone
    // would be accepted.
    const Case cases[] = {
        // names are matched exactly, with case
        {"capitalised", R"("Camera")", json::JsonError::Kind::UnknownVariant,
            "unknown variant `Camera`, " + std::string(seven_names)},
        {"declared spelling in a member", R"({"ScreenRecording":null})", json::JsonError::Kind::UnknownVariant,
            "unknown variant `ScreenRecording`, " + std::string(seven_names)},
        {"bridge pane name", R"("Privacy_Camera")", json::JsonError::Kind::UnknownVariant,
            "unknown variant `Privacy_Camera`, " + std::string(seven_names)},
        // the name is looked at before its value
        {"unknown name with a value", R"({"Camera":true})", json::JsonError::Kind::UnknownVariant,
            "unknown variant `Camera`, " + std::string(seven_names)},
        // a known name takes only null
        {"member true", R"({"inputMonitoring":true})", json::JsonError::Kind::InvalidType,
            "invalid type: boolean `true`, expected unit variant"},
        {"member text", R"({"camera":"on"})", json::JsonError::Kind::InvalidType,
            "invalid type: string \"on\", expected unit variant"},
        {"member object", R"({"camera":{}})", json::JsonError::Kind::InvalidType,
            "invalid type: map, expected unit variant"},
        // exactly one member
        {"two valid members", R"({"camera":null,"microphone":null})", json::JsonError::Kind::InvalidValue,
            "invalid value: map, expected map with a single key"},
        {"no member", "{}", json::JsonError::Kind::InvalidValue, "invalid value: map, expected map with a single key"},
        // other JSON types
        {"number", "2", json::JsonError::Kind::InvalidType, "invalid type: integer `2`, expected enum PermissionKind"},
        {"null", "null", json::JsonError::Kind::InvalidType, "invalid type: null, expected enum PermissionKind"},
        {"array", R"(["camera"])", json::JsonError::Kind::InvalidType,
            "invalid type: sequence, expected enum PermissionKind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kind = json::from_value_text<PermissionKind>(c.argument);
        ASSERT_FALSE(kind) << c.argument;
        // The kind is compared apart from the message because two failures with similar wording
        // can differ in it: an object as the member's value is InvalidType, an object with no
        // member is InvalidValue.
        EXPECT_EQ(kind.error().kind(), c.kind);
        EXPECT_EQ(kind.error().message(), c.error);
    }
    // Calls the name lookup directly, without JSON text around it, and expects the same messages
    // as the reader gives.
    const json::Node accompanying(true);
    EXPECT_EQ(kind_from_name("inputMonitoring", &accompanying).error().message(),
        "invalid type: boolean `true`, expected unit variant");
    EXPECT_EQ(kind_from_name("").error().message(), "unknown variant ``, " + std::string(seven_names));
}

TEST(PermissionStatus, TheListHasSevenLinesInOrderAndOnlyTheFirstTwoAreRequired)
{
    // Matched by index with all_permission_kinds, so it needs one state for each kind there. The
    // states repeat on purpose: granted appears on a required and on an optional line, and so does
    // denied, which shows that required follows from the kind and not from the state.
    const PermissionState states[] = {PermissionState::Granted, PermissionState::Denied, PermissionState::NotDetermined,
        PermissionState::Restricted, PermissionState::Granted, PermissionState::Denied, PermissionState::NotDetermined};
    std::vector<PermissionStatus> list;
    for (std::size_t at = 0; at < all_permission_kinds.size(); ++at)
        list.push_back(PermissionStatus::of(all_permission_kinds[at], states[at]));
    EXPECT_EQ(json::to_text(list),
        R"([{"kind":"screenRecording","state":"granted","required":true},)"
        R"({"kind":"microphone","state":"denied","required":true},)"
        R"({"kind":"camera","state":"notDetermined","required":false},)"
        R"({"kind":"accessibility","state":"restricted","required":false},)"
        R"({"kind":"inputMonitoring","state":"granted","required":false},)"
        R"({"kind":"speechRecognition","state":"denied","required":false},)"
        R"({"kind":"audioCapture","state":"notDetermined","required":false}])");
}

TEST(PermissionKind, TheBridgeNameIsTheJsonNameAsNulTerminatedText)
{
    for (const Named& named : every_kind) {
        SCOPED_TRACE(named.name);
        const char* name = permission_cstring(named.kind);
        // Has to stop the test on null, because strlen below would read through the pointer.
        ASSERT_NE(name, nullptr);
        // Equal lengths prove that the terminator comes right after the name. A pointer into a
        // longer joined text would give a larger length.
        EXPECT_EQ(std::strlen(name), named.name.size());
        EXPECT_EQ(std::string_view(name), named.name);
    }
}

TEST(PermissionAnswer, CodesZeroToThreeAreStatesAndEveryOtherCodeIsAnError)
{
    struct State {
        std::int32_t code;
        PermissionState state;
    };
    // The four codes that are answers; the kind plays no part in the mapping, so one kind is
    // enough.
    for (const State& c : {State{0, PermissionState::Granted}, State{1, PermissionState::Denied},
             State{2, PermissionState::NotDetermined}, State{3, PermissionState::Restricted}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(permission_answer(PermissionKind::Camera, c.code), c.state);
    }

    struct Case {
        const char* name;
        PermissionKind kind;
        std::int32_t code;
        ErrorKind error_kind;
        const char* display;
    };
    // Only -3 is a denied permission, with a text meant for the user that does not name the kind.
    // -2 has its own message about the usage description. The other codes, -1 included, share one
    // message that repeats the number and the JSON name. The neighbours 4 and -4 and both ends of
    // the 32-bit range show that no other value slips through as a state.
    const Case cases[] = {
        {"not started as an application", PermissionKind::Microphone, -3, ErrorKind::PermissionDenied,
            "permission denied: The system only lets Pellix ask for this when it runs as the installed Pellix "
            "application. This copy was started from a terminal, so the system would credit the request to that "
            "app. Start Pellix from its application launcher and allow it there."},
        {"missing usage description", PermissionKind::SpeechRecognition, -2, ErrorKind::Platform,
            "platform error: speechRecognition needs a usage description in the desktop entry"},
        {"unknown permission name", PermissionKind::AudioCapture, -1, ErrorKind::Platform,
            "platform error: bridge returned -1 for audioCapture"},
        {"one past restricted", PermissionKind::ScreenRecording, 4, ErrorKind::Platform,
            "platform error: bridge returned 4 for screenRecording"},
        {"below the known codes", PermissionKind::Camera, -4, ErrorKind::Platform,
            "platform error: bridge returned -4 for camera"},
        {"smallest code", PermissionKind::Accessibility, std::numeric_limits<std::int32_t>::min(), ErrorKind::Platform,
            "platform error: bridge returned -2147483648 for accessibility"},
        {"largest code", PermissionKind::InputMonitoring, std::numeric_limits<std::int32_t>::max(), ErrorKind::Platform,
            "platform error: bridge returned 2147483647 for inputMonitoring"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = permission_answer(c.kind, c.code);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind(), c.error_kind);
        EXPECT_EQ(answer.error().display(), c.display);
    }
}

TEST(PermissionDescriptions, RegisterTheThreeTypesOnceWithTheirExactDocs)
{
    describe::TypeCollection types;
    // Describing the list registers its element type and the two enums that type refers to, but no
    // entry for the list itself. The two calls after it describe types already present and must
    // add nothing.
    json::Codec<std::vector<PermissionStatus>>::describe(types);
    json::Codec<PermissionState>::describe(types);
    json::Codec<PermissionKind>::describe(types);
    constexpr std::string_view module = "pellix_core::domain::permission";
    // The record stands before the enums its fields refer to, and the kind before the state, as in
    // the record's field order.
    EXPECT_EQ(testing::registered_paths(types),
        (std::vector<std::string>{"pellix_core::domain::permission::PermissionStatus",
            "pellix_core::domain::permission::PermissionKind", "pellix_core::domain::permission::PermissionState"}));
    testing::expect_record(types, "PermissionStatus", module, "",
        {{"kind", DataType::reference("pellix_core::domain::permission::PermissionKind")},
            {"state", DataType::reference("pellix_core::domain::permission::PermissionState")},
            {"required", DataType::primitive(describe::Primitive::Bool)}});
    // Variants without a second text have no docs. Where docs exist, the leading space of each
    // line is part of the expected text.
    testing::expect_enum(types, "PermissionKind", module, " Every operating-system privacy permission Pellix may need.",
        {{"ScreenRecording"}, {"Microphone"}, {"Camera"}, {"Accessibility"}, {"InputMonitoring"}, {"SpeechRecognition"},
            {"AudioCapture",
                " PulseAudio per-app monitor streams (per-app audio). Linux has no preflight API for\n"
                " it, so it always reports `NotDetermined` until first use."}});
    testing::expect_enum(
        types, "PermissionState", module, "", {{"Granted"}, {"Denied"}, {"NotDetermined"}, {"Restricted"}});
}

} // namespace
} // namespace pellix_core::domain::permission
