/*
 * Checks the JSON form and the type descriptions of the lists a user picks a capture target from,
 * and of an area picked on a display. Whole target lists are tested for writing. A single display
 * and a picked area are also read back, from objects and from arrays, with tables of inputs that
 * must be refused and their exact messages. The description tests fill a fresh TypeCollection and
 * pass it to shared helpers that compare paths, docs and fields.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "description_checks.hpp"
#include "pellix_core/domain/capture_targets.hpp"
#include "pellix_core/domain/capture_targets_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::domain::capture {
namespace {

using describe::DataType;
using describe::Primitive;

// The written form of `main_display` below. The two are compared with each other in both
// directions, so a change to one needs the same change in the other.
constexpr std::string_view main_display_text =
    R"({"id":1,"name":"Main display","x":0.0,"y":0.0,"width":1920.0,"height":1080.0,"isMain":true})";

const DisplayInfo main_display{1, "Main display", 0, 0, 1920, 1080, true};

TEST(CaptureTargets, NothingToListIsFiveEmptyArraysInOrder)
{
    // Empty lists are written as empty arrays, not left out or null, so a consumer finds all five
    // keys.
    EXPECT_EQ(json::to_text(CaptureTargets{}), R"({"displays":[],"windows":[],"apps":[],"cameras":[],"devices":[]})");
}

TEST(CaptureTargets, WritesEveryListInItsOrderWithTheSameElementFormForCamerasAndDevices)
{
    CaptureTargets targets;
    // The second display has a negative, fractional x, as one placed left of the main display
    // would. It must survive writing as -1280.5.
    targets.displays = {main_display, {724249379, "Display 2", -1280.5, 0, 1280, 1024, false}};
    targets.windows = {{4294967295u, "Notes — draft", "Text Editor", "org.gnome.TextEditor", 800, 600.25}};
    targets.apps = {{"com.tinyspeck.slackmacgap", "Slack"}};
    targets.cameras = {{"/dev/video0", "Integrated Camera"}};
    targets.devices = {{"00008110-000A", "iPhone"}};
    // Adjacent literals join before `+` applies, so there are just three operands and the
    // std::string in the middle makes the whole a std::string. The text after it opens with the
    // comma that separates the two displays.
    EXPECT_EQ(json::to_text(targets),
        R"({"displays":[)" + std::string(main_display_text) +
            R"(,{"id":724249379,"name":"Display 2","x":-1280.5,"y":0.0,"width":1280.0,"height":1024.0,"isMain":false}],)"
            R"("windows":[{"id":4294967295,"title":"Notes — draft","appName":"Text Editor",)"
            R"("bundleId":"org.gnome.TextEditor","width":800.0,"height":600.25}],)"
            R"("apps":[{"bundleId":"com.tinyspeck.slackmacgap","name":"Slack"}],)"
            R"("cameras":[{"id":"/dev/video0","name":"Integrated Camera"}],)"
            R"("devices":[{"id":"00008110-000A","name":"iPhone"}]})");
}

TEST(DisplayInfo, ReadsAsACommandArgument)
{
    struct Case {
        const char* name;
        std::string input;
        DisplayInfo expected;
    };
    // A copy that differs in the id alone: 4294967295 is the largest value the field accepts, and
    // one more is refused in the next test.
    DisplayInfo largest = main_display;
    largest.id = 4294967295u;
    // Expected by two rows, an object with its keys in reverse order and an array of seven. Key
    // order must not matter in the first, while position decides everything in the second.
    DisplayInfo left = {2, "Display 2", -1280, -0.5, 1280.75, 1024, false};
    const Case cases[] = {
        {"as written", std::string(main_display_text), main_display},
        {"integers for the floats",
            R"({"id":1,"name":"Main display","x":0,"y":0,"width":1920,"height":1080,"isMain":true})", main_display},
        {"largest id",
            R"({"id":4294967295,"name":"Main display","x":0,"y":0,"width":1920,"height":1080,"isMain":true})", largest},
        {"negative origin and fractions",
            R"({"isMain":false,"height":1024,"width":1280.75,"y":-0.5,"x":-1280,"name":"Display 2","id":2})", left},
        {"array of seven", R"([2,"Display 2",-1280,-0.5,1280.75,1024,false])", left},
        {"unknown key dropped",
            R"({"id":1,"name":"Main display","x":0,"y":0,"width":1920,"height":1080,"isMain":true,)"
            R"("scale":2})",
            main_display},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto display = json::from_value_text<DisplayInfo>(c.input);
        // Stops before the dereference below and prints the reader's message, so a refused row
        // explains itself.
        ASSERT_TRUE(display) << display.error().message();
        EXPECT_EQ(*display, c.expected);
    }
}

TEST(DisplayInfo, RefusesAnArgumentThatIsNotADisplay)
{
    struct Case {
        const char* name;
        std::string input;
        const char* error;
    };
    // The middle members shared by most rows. It has no comma at either end: a row supplies the id
    // and a comma before it, and a comma with `isMain` after it.
    const std::string fields = R"("name":"Main display","x":0,"y":0,"width":1920,"height":1080)";
    // With nothing present, the error names the first declared field, `id`. Array inputs are
    // judged by length: six values give a length error, not a missing `isMain`. In the byte order
    // row both `id` and `height` are wrong, and the error is about `height`.
    const Case cases[] = {
        {"no isMain", R"({"id":1,)" + fields + "}", "missing field `isMain`"},
        {"snake case isMain is unknown", R"({"id":1,)" + fields + R"(,"is_main":true})", "missing field `isMain`"},
        {"isMain null", R"({"id":1,)" + fields + R"(,"isMain":null})", "invalid type: null, expected a boolean"},
        {"empty object", "{}", "missing field `id`"},
        // the id is an unsigned 32-bit integer
        {"id 2^32", R"({"id":4294967296,)" + fields + R"(,"isMain":true})",
            "invalid value: integer `4294967296`, expected u32"},
        {"negative id", R"({"id":-1,)" + fields + R"(,"isMain":true})", "invalid value: integer `-1`, expected u32"},
        {"fractional id", R"({"id":1.5,)" + fields + R"(,"isMain":true})",
            "invalid type: floating point `1.5`, expected u32"},
        {"id as text", R"({"id":"1",)" + fields + R"(,"isMain":true})", "invalid type: string \"1\", expected u32"},
        // a parsed value is walked in byte order of its keys: "height" comes before "id"
        {"first bad key in byte order",
            R"({"id":-1,"name":"Main display","x":0,"y":0,"width":1920,"height":"tall",)"
            R"("isMain":true})",
            "invalid type: string \"tall\", expected f64"},
        // the record's own texts
        {"not an object", "true", "invalid type: boolean `true`, expected struct DisplayInfo"},
        {"array of six", R"([1,"Main display",0,0,1920,1080])",
            "invalid length 6, expected struct DisplayInfo with 7 elements"},
        {"array of eight", R"([1,"Main display",0,0,1920,1080,true,1])",
            "invalid length 8, expected struct DisplayInfo with 7 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto display = json::from_value_text<DisplayInfo>(c.input);
        // Prints the input if it was accepted, since there is no error message to show in that
        // case.
        ASSERT_FALSE(display) << c.input;
        EXPECT_EQ(display.error().message(), c.error);
    }
}

TEST(AreaSelected, ReadsTheFiveRequiredKeysAndIsPassedOnInTheirOrder)
{
    const AreaSelected area{3, 10, 20.5, 640, 360};
    // The object lists its keys out of order and the array relies on position, with the display id
    // first. Both must give the same area.
    for (std::string_view input :
        {R"({"y":20.5,"x":10,"width":640,"height":360,"displayId":3})", R"([3,10,20.5,640,360])"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(json::from_value_text<AreaSelected>(input), area);
    }
    // The floats gain a fraction, 10 becoming 10.0, while the integer display id stays 3.
    EXPECT_EQ(json::to_text(area), R"({"displayId":3,"x":10.0,"y":20.5,"width":640.0,"height":360.0})");

    struct Case {
        const char* name;
        std::string_view input;
        const char* error;
    };
    // A missing height is reported differently by form: an object names the key, while an array of
    // four values gets a length error.
    const Case cases[] = {
        {"no height", R"({"displayId":3,"x":10,"y":20,"width":640})", "missing field `height`"},
        {"snake case display id", R"({"display_id":3,"x":10,"y":20,"width":640,"height":360})",
            "missing field `displayId`"},
        {"display id 2^32", R"({"displayId":4294967296,"x":10,"y":20,"width":640,"height":360})",
            "invalid value: integer `4294967296`, expected u32"},
        {"not an object", R"("area")", "invalid type: string \"area\", expected struct AreaSelected"},
        {"four values", "[3,10,20,640]", "invalid length 4, expected struct AreaSelected with 5 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = json::from_value_text<AreaSelected>(c.input);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(), c.error);
    }
}

constexpr std::string_view capture_module = "pellix_core::domain::capture";

// Joins module and type name, so "DeviceInfo" gives "pellix_core::domain::capture::DeviceInfo".
// Both views are turned into strings because std::string has long had no `+` for a string_view.
std::string capture_path(std::string_view name)
{
    return std::string(capture_module) + "::" + std::string(name);
}

TEST(CaptureTargetDescriptions, RegisterEachTypeOnceWithItsExactDocs)
{
    describe::TypeCollection types;
    EXPECT_EQ(json::Codec<CaptureTargets>::describe(types), DataType::reference(capture_path("CaptureTargets")));
    // Already registered through the targets above, so neither this call nor the next may add an
    // entry or change the order.
    json::Codec<DisplayInfo>::describe(types);
    json::Codec<CaptureTargets>::describe(types);
    // The element types follow the order of the lists that use them. There are five entries for
    // five lists and their owner because cameras and devices share DeviceInfo.
    EXPECT_EQ(testing::registered_paths(types),
        (std::vector<std::string>{capture_path("CaptureTargets"), capture_path("DisplayInfo"),
            capture_path("WindowInfo"), capture_path("AudioAppInfo"), capture_path("DeviceInfo")}));

    const DataType u32 = DataType::primitive(Primitive::U32);
    const DataType f64 = DataType::primitive(Primitive::F64);
    const DataType text = DataType::primitive(Primitive::String);
    // Descriptions hold the declared field names, such as `is_main`, not the JSON keys, such as
    // `isMain`.
    testing::expect_record(types, "DisplayInfo", capture_module,
        " A display that can be recorded. Geometry is in points, global coordinates.",
        {{"id", u32}, {"name", text}, {"x", f64}, {"y", f64}, {"width", f64}, {"height", f64},
            {"is_main", DataType::primitive(Primitive::Bool)}});
    testing::expect_record(types, "WindowInfo", capture_module, "",
        {{"id", u32}, {"title", text}, {"app_name", text}, {"bundle_id", text}, {"width", f64}, {"height", f64}});
    testing::expect_record(types, "AudioAppInfo", capture_module,
        " A running app whose audio can be recorded on its own (e.g. Slack).", {{"bundle_id", text}, {"name", text}});
    testing::expect_record(types, "DeviceInfo", capture_module, " A camera, or an iPhone/iPad connected by cable.",
        {{"id", text}, {"name", text}});
    const DataType devices = DataType::list(DataType::reference(capture_path("DeviceInfo")));
    // The third value in a row is the field's docs. It is given for `devices` alone, which is what
    // tells that list apart from `cameras`, as their types are equal.
    testing::expect_record(types, "CaptureTargets", capture_module, "",
        {{"displays", DataType::list(DataType::reference(capture_path("DisplayInfo")))},
            {"windows", DataType::list(DataType::reference(capture_path("WindowInfo")))},
            {"apps", DataType::list(DataType::reference(capture_path("AudioAppInfo")))}, {"cameras", devices},
            {"devices", devices, " iPhones and iPads mirrored over USB."}});
}

TEST(CaptureTargetDescriptions, ThePickedAreaBelongsToTheDesktopEventsModule)
{
    describe::TypeCollection types;
    // The registered path is not derived from the C++ namespace: the type is used here from the
    // capture namespace but is described under the desktop events module.
    EXPECT_EQ(
        json::Codec<AreaSelected>::describe(types), DataType::reference("pellix_desktop_lib::events::AreaSelected"));
    // Its fields are all primitives, so the area is the sole entry.
    ASSERT_EQ(types.size(), 1u);
    const DataType f64 = DataType::primitive(Primitive::F64);
    testing::expect_record(types, "AreaSelected", "pellix_desktop_lib::events",
        " A region picked in the area overlay, in points relative to the display.",
        {{"display_id", DataType::primitive(Primitive::U32)}, {"x", f64}, {"y", f64}, {"width", f64}, {"height", f64}});
}

} // namespace
} // namespace pellix_core::domain::capture
