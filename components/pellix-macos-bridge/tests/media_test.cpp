// The media utilities' wrappers against a fake module: what they pass, how they read its answers.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_module.hpp"
#include "pellix_macos_bridge/media.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_core::CoreError;
using pellix_core::ErrorKind;
using testing::fake_issue;
using testing::fake_module;
using testing::reset_fake_module;

// One flat list takes the arguments of successive calls in order, so tests can check several calls
// with a single comparison. The answer is what the two boolean fakes return; the other two reply
// through fake_issue.
struct Calls {
    std::vector<std::string> arguments;
    bool answer = true;
};

Calls& calls()
{
    // Static because the table holds plain function pointers, which can't carry a test's own
    // state.
    static Calls recorded;
    return recorded;
}

char* fake_one_path(const char* path)
{
    calls().arguments.emplace_back(path);
    return fake_issue();
}

char* fake_two_paths(const char* source, const char* destination)
{
    calls().arguments.emplace_back(source);
    calls().arguments.emplace_back(destination);
    return fake_issue();
}

bool fake_convert(const char* source, const char* destination, std::int32_t max_pixel_size)
{
    // The size is kept as text to fit the list, so 2048 is expected as "2048".
    calls().arguments.insert(calls().arguments.end(), {source, destination, std::to_string(max_pixel_size)});
    return calls().answer;
}

bool fake_copy(const char* path)
{
    calls().arguments.emplace_back(path);
    return calls().answer;
}

BridgeApi media_api()
{
    // The four functions are added to a table that already has the counting string_free, which the
    // text replies need for their release.
    BridgeApi api = testing::fake_api();
    api.video_size = &fake_one_path;
    api.import_movie = &fake_two_paths;
    api.convert_image = &fake_convert;
    api.copy_file = &fake_copy;
    return api;
}

void reset(std::optional<std::string> reply, bool answer = true)
{
    reset_fake_module(std::move(reply));
    // Drops earlier arguments along with the answer, so a false set by one test doesn't reach the
    // next.
    calls() = Calls{.arguments = {}, .answer = answer};
}

TEST(VideoSizeWrapper, ReadsBothSizesAndFailsOnAnythingElse)
{
    // The extra key must be ignored, not refused.
    reset(R"({"width":1920,"height":1080,"extra":1})");
    EXPECT_EQ(video_size(media_api(), "/b/recording.mov"), (VideoSize{1920, 1080}));
    EXPECT_EQ(calls().arguments, (std::vector<std::string>{"/b/recording.mov"}));

    struct Case {
        std::string name;
        std::optional<std::string> reply;
        ErrorKind kind;
        std::string message;
    };
    // An empty message means that only the kind is checked. A module error is a Platform failure
    // with its own text, while a reply that can't be read as two unsigned 32-bit sizes is a
    // Serialization failure: -1 lies below the range and 4294967296 one above its end.
    const Case cases[] = {
        {"no reply", std::nullopt, ErrorKind::Platform, "bridge returned nothing"},
        {"no video", R"({"error":"This recording has no video."})", ErrorKind::Platform, "This recording has no video."},
        {"not JSON", "1920x1080", ErrorKind::Serialization, ""},
        {"height missing", R"({"width":1920})", ErrorKind::Serialization, ""},
        {"negative width", R"({"width":-1,"height":1080})", ErrorKind::Serialization, ""},
        {"beyond 32 bits", R"({"width":4294967296,"height":1080})", ErrorKind::Serialization, ""},
        {"a width that is text", R"({"width":"1920","height":1080})", ErrorKind::Serialization, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.reply);
        const auto size = video_size(media_api(), "/b/recording.mov");
        ASSERT_FALSE(size.has_value());
        EXPECT_EQ(size.error().kind(), c.kind);
        if (!c.message.empty()) {
            EXPECT_EQ(size.error().message(), c.message);
        }
        EXPECT_EQ(fake_module().released, fake_module().issued);
    }
}

TEST(ImportMovieWrapper, GivesTheDurationOrTheModulesText)
{
    reset(R"({"durationMs":10999})");
    // The milliseconds come back unrounded, and the recorded list shows the source passed before
    // the destination.
    EXPECT_EQ(import_movie(media_api(), "/in/clip.mp4", "/b/recording.mov"), 10999u);
    EXPECT_EQ(calls().arguments, (std::vector<std::string>{"/in/clip.mp4", "/b/recording.mov"}));

    reset(R"({"error":"Pellix can't read video from that file. Try an MP4 or MOV."})");
    EXPECT_EQ(import_movie(media_api(), "/in/notes.txt", "/b/recording.mov").error(),
        CoreError::platform("Pellix can't read video from that file. Try an MP4 or MOV."));
    // The duration is unsigned, so -5 is an unreadable reply and not a module error.
    reset(R"({"durationMs":-5})");
    EXPECT_EQ(import_movie(media_api(), "/in/clip.mp4", "/b/recording.mov").error().kind(), ErrorKind::Serialization);
    // Each reset empties both lists, so this compares only the text issued for the -5 reply.
    EXPECT_EQ(fake_module().released, fake_module().issued);
}

TEST(BooleanMediaWrappers, TurnFalseIntoTheirTexts)
{
    // These calls answer with a bool and issue no text, so no reply is needed.
    reset(std::nullopt, true);
    EXPECT_TRUE(convert_image(media_api(), "/p/photo.heic", "/bg/photo.jpg", 2048).has_value());
    EXPECT_TRUE(copy_file(media_api(), "/e/export.mp4").has_value());
    // The first three entries come from convert_image, the last from copy_file.
    EXPECT_EQ(calls().arguments,
        (std::vector<std::string>{"/p/photo.heic", "/bg/photo.jpg", "2048", "/e/export.mp4"}));

    // A bare false carries no reason, so the wrappers supply both text and kind: a picture that
    // can't be converted counts as invalid input, a failed copy as a platform error.
    reset(std::nullopt, false);
    EXPECT_EQ(convert_image(media_api(), "/p/notes.txt", "/bg/x.jpg", 2048).error(),
        CoreError::invalid_input("Pellix can't read that picture. Try a JPEG, PNG or HEIC."));
    EXPECT_EQ(copy_file(media_api(), "/e/export.mp4").error(), CoreError::platform("could not copy to the clipboard"));
}

TEST(MediaWrapperPaths, ANulIsRefusedBeforeAnyCallAndOtherBytesPassUnchanged)
{
    // The reply has the keys both for a size and for a duration, and the boolean answer defaults
    // to true, so any call that did get through would succeed and be noticed.
    reset(R"({"width":1,"height":1,"durationMs":1})");
    // The length, 6 bytes before the NUL, the NUL and 10 after it, keeps the literal from ending
    // at "/b/rec".
    const std::string with_nul("/b/rec\0ording.mov", 17);
    const CoreError bad_path = CoreError::invalid_input("bad path");
    EXPECT_EQ(video_size(media_api(), with_nul).error(), bad_path);
    EXPECT_EQ(import_movie(media_api(), with_nul, "/b/recording.mov").error(), bad_path);
    // A good source doesn't help: the destination has to be checked before the module is called,
    // or the empty list below would hold two paths.
    EXPECT_EQ(import_movie(media_api(), "/in/clip.mp4", with_nul).error(), bad_path);
    EXPECT_EQ(convert_image(media_api(), with_nul, "/bg/x.jpg", 10).error(), bad_path);
    EXPECT_EQ(copy_file(media_api(), with_nul).error(), bad_path);
    EXPECT_TRUE(calls().arguments.empty());

    // The byte E9 followed by a dot is not valid UTF-8, yet it must arrive as it is. path_cstring
    // would put a replacement character there, which names a different file.
    const std::string latin1 = "/b/caf\xe9.mov";
    ASSERT_TRUE(video_size(media_api(), latin1).has_value());
    ASSERT_TRUE(copy_file(media_api(), latin1).has_value());
    EXPECT_EQ(calls().arguments, (std::vector<std::string>{latin1, latin1}));
}

TEST(MediaWrappers, AModuleWithoutThemIsAPlatformError)
{
    // The bare fake table has none of the four functions, so each wrapper must report the missing
    // one by its exported name. For the boolean pair that text differs from the one for a false
    // answer, which tells a lacking function from a failed call.
    reset(R"({})");
    const BridgeApi api = testing::fake_api();
    EXPECT_EQ(video_size(api, "/m.mov").error().message(), "the media module does not provide pellix_video_size");
    EXPECT_EQ(import_movie(api, "/a", "/b").error().message(), "the media module does not provide pellix_import_movie");
    EXPECT_EQ(convert_image(api, "/a", "/b", 1).error().message(), "the media module does not provide pellix_convert_image");
    EXPECT_EQ(copy_file(api, "/a").error().message(), "the media module does not provide pellix_copy_file");
}

} // namespace
} // namespace pellix_macos_bridge::ffi
