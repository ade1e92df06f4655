/*
 * Tests camera_cutout against a fake that records both paths, reports progress twice and returns
 * the prepared reply. The wrapper yields only success or an error, so the tests concentrate on
 * which replies count as success, what error text comes back and what reaches the module. The
 * record is shared between tests and is cleared by reset().
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_module.hpp"
#include "pellix_macos_bridge/cutout.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_core::ErrorKind;
using testing::fake_issue;
using testing::fake_module;
using testing::reset_fake_module;

struct CutoutCalls {
    std::vector<std::pair<std::string, std::string>> paths;
    // Tells whether the latest call came with a callback, which shows how an empty ProgressFn is
    // passed on.
    bool had_callback = false;
};

CutoutCalls& calls()
{
    static CutoutCalls recorded;
    return recorded;
}

char* fake_cutout(const char* input, const char* output, pellix_progress_fn callback, void* context)
{
    calls().paths.emplace_back(input, output);
    calls().had_callback = callback != nullptr;
    // Progress is reported before the function returns, while the caller's closure is still alive.
    // The null check mirrors what the module has to do when no progress is wanted.
    if (callback != nullptr) {
        callback(0.0, context);
        callback(0.5, context);
    }
    return fake_issue();
}

BridgeApi cutout_api()
{
    BridgeApi api = testing::fake_api();
    api.camera_cutout = &fake_cutout;
    return api;
}

void reset(std::optional<std::string> reply)
{
    reset_fake_module(std::move(reply));
    calls() = CutoutCalls{};
}

TEST(CameraCutout, PassesThePathsForwardsProgressAndTakesAnySuccess)
{
    reset(R"({"frames":300})");
    std::vector<double> fractions;
    // The closure captures a local by reference, which works because the calls to it end before
    // camera_cutout returns.
    ASSERT_TRUE(camera_cutout(cutout_api(), "/b/webcam.mov", "/b/webcam-cutout.mov",
        [&](double fraction) { fractions.push_back(fraction); }));
    EXPECT_EQ(calls().paths, (std::vector<std::pair<std::string, std::string>>{{"/b/webcam.mov", "/b/webcam-cutout.mov"}}));
    // Both fractions arrive unchanged and in order, including the 0.0 at the start.
    EXPECT_EQ(fractions, (std::vector<double>{0.0, 0.5}));
    EXPECT_EQ(fake_module().released, fake_module().issued);

    // An empty list counts as a success too.
    reset("[]");
    EXPECT_TRUE(camera_cutout(cutout_api(), "/b/webcam.mov", "/b/webcam-cutout.mov", ProgressFn()));

    // An empty callback reaches the module as none.
    reset(R"({})");
    ASSERT_TRUE(camera_cutout(cutout_api(), "/b/webcam.mov", "/b/webcam-cutout.mov", ProgressFn()));
    EXPECT_FALSE(calls().had_callback);
}

TEST(CameraCutout, ErrorsComeBackWithTheModulesText)
{
    struct Case {
        std::string name;
        std::optional<std::string> reply;
        ErrorKind kind;
        std::string message;
    };
    // An error object is passed on with its exact text. Valid JSON of the wrong shape is a
    // Serialization error just like text that is no JSON at all; where the message is empty, only
    // the kind is compared.
    const Case cases[] = {
        {"no video", R"({"error":"This recording has no camera video."})", ErrorKind::Platform,
            "This recording has no camera video."},
        {"no model", R"({"error":"Background removal failed: the person model is not installed"})",
            ErrorKind::Platform, "Background removal failed: the person model is not installed"},
        {"no reply", std::nullopt, ErrorKind::Platform, "bridge returned nothing"},
        {"not JSON", "frames", ErrorKind::Serialization, ""},
        // Only an object or an empty list is an answer.
        {"text", R"("done")", ErrorKind::Serialization, ""},
        {"number", "12", ErrorKind::Serialization, ""},
        {"boolean", "true", ErrorKind::Serialization, ""},
        {"null", "null", ErrorKind::Serialization, ""},
        {"list with an element", "[1]", ErrorKind::Serialization, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.reply);
        const auto result = camera_cutout(cutout_api(), "/b/webcam.mov", "/b/out.mov", [](double) {});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), c.kind);
        if (!c.message.empty()) {
            EXPECT_EQ(result.error().message(), c.message);
        }
        // Checked for refused replies as well, since the text has to go back to the module whether
        // or not it could be read.
        EXPECT_EQ(fake_module().released, fake_module().issued);
    }
}

TEST(CameraCutout, ABadPathNeverReachesTheModule)
{
    reset(R"({"frames":1})");
    // The length of 14 keeps the part after the NUL; without it the string would end at "/b/web"
    // and the test would pass a valid path.
    const std::string with_nul("/b/web\0cam.mov", 14);
    // The same bad path is tried as input and then as output, so each argument has to be checked
    // on its own.
    EXPECT_EQ(camera_cutout(cutout_api(), with_nul, "/b/out.mov", {}).error(),
        pellix_core::CoreError::invalid_input("bad path"));
    EXPECT_EQ(camera_cutout(cutout_api(), "/b/in.mov", with_nul, {}).error(),
        pellix_core::CoreError::invalid_input("bad path"));
    // Placed before the last call so that the empty record speaks for the two refused paths alone.
    EXPECT_TRUE(calls().paths.empty());
    // The paths are good here, so the error can only come from the function missing in the base
    // table.
    EXPECT_EQ(camera_cutout(testing::fake_api(), "/b/in.mov", "/b/out.mov", {}).error().message(),
        "the media module does not provide pellix_camera_cutout");
}

} // namespace
} // namespace pellix_macos_bridge::ffi
