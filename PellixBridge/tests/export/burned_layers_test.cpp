// The camera bubble, a caption and the keys badge burned into a whole export through
// pellix_export: a job as the back end writes it, the output decoded frame by frame.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PellixBridge.h"
#include "export_fixtures.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "platform/ffmpeg/video_reader.hpp"

namespace {

namespace ffmpeg = pellix_bridge::platform::ffmpeg;

struct RgbFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    int luma(int x, int y) const
    {
        const std::uint8_t* p = at(x, y);
        return (2 * p[0] + 5 * p[1] + p[2]) / 8;
    }
    // The darkest pixel of column `x` over rows [first, last).
    int darkest(int x, int first, int last) const
    {
        int darkest = 255;
        for (int y = first; y < last; ++y)
            darkest = std::min(darkest, luma(x, y));
        return darkest;
    }
};

std::vector<RgbFrame> decoded_rgb(const std::filesystem::path& movie)
{
    std::vector<RgbFrame> frames;
    for (export_fixtures::PlaneFrame& plane : export_fixtures::decoded_first_planes(movie, ffmpeg::PixelFormat::Rgb24, 3))
        frames.push_back({plane.width, plane.height, std::move(plane.bytes)});
    return frames;
}

// 1 s at 30 fps on a 1280 × 720 canvas the grey screen fills: the bubble top left, a caption for
// the first 500 ms, the shortcut ⌘⇧4 shown at the top in frames 10 to 19.
std::string layered_job(const std::string& screen, const std::string& camera, const std::string& output)
{
    std::string frames;
    for (int i = 0; i < 30; ++i) {
        const std::string keys = i >= 10 && i < 20 ? R"(,"keys":{"text":"⌘⇧4","opacity":1})" : "";
        frames += fmt::format(R"({}{{"t":{},"zoom":1,"focusX":0.5,"focusY":0.5,"ripples":[],"cameraScale":1{}}})",
            i == 0 ? "" : ",", std::floor(i * 1000.0 / 30), keys);
    }
    return fmt::format(R"({{"media":{},"webcam":{},"output":{},"format":"mp4","fps":30,"bitrate":3000000,)"
                       R"("layout":{{"width":1280,"height":720,"x":0,"y":0,"w":1280,"h":720,"radius":0,"pad":0}},)"
                       R"("style":{{"background":{{"type":"solid","color":"#000000"}},"shadow":0,)"
                       R"("cursor":{{"visible":false,"size":1,"clickEffect":false}},)"
                       R"("camera":{{"visible":true,"shape":"circle","size":0.3,"position":"topLeft","mirror":false}},)"
                       R"("keys":{{"visible":true,"size":1,"position":"top"}},)"
                       R"("captions":{{"look":"pill","size":1,"position":"bottom","highlightWords":true}}}},)"
                       R"("frames":[{}],"captions":[{{"startMs":0,"endMs":500,"text":"Hello there"}}]}})",
        nlohmann::json(screen).dump(), nlohmann::json(camera).dump(), nlohmann::json(output).dump(), frames);
}

TEST(ExportLayers, BubbleCaptionAndBadgeInTheDecodedFrames)
{
    pellix_testing::ScratchFolder folder;
    const auto screen = folder / "recording.mov";
    const auto camera = folder / "webcam.mov";
    const auto output = folder / "Demo.mp4";
    export_fixtures::make_movie({"-f", "lavfi", "-i", "color=c=0x808080:s=640x360:r=30:d=1.2", "-c:v", "libx264",
        "-preset", "ultrafast", "-pix_fmt", "yuv420p", screen.string()});
    export_fixtures::make_movie({"-f", "lavfi", "-i", "color=c=0xc81e1e:s=320x240:r=30:d=1.2", "-c:v", "libx264",
        "-preset", "ultrafast", "-pix_fmt", "yuv420p", camera.string()});

    const std::string job = layered_job(screen.string(), camera.string(), output.string());
    const std::unique_ptr<char, decltype(&pellix_string_free)> reply(
        pellix_export(job.c_str(), nullptr, nullptr), &pellix_string_free);
    ASSERT_TRUE(reply);
    const nlohmann::json answer = nlohmann::json::parse(reply.get());
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(answer.value("warnings", nlohmann::json::array()), nlohmann::json::array()) << answer.dump();

    const std::vector<RgbFrame> frames = decoded_rgb(output);
    ASSERT_EQ(frames.size(), 30U);
    // Margin 0.03·720 = 21.6, diameter 0.3·720 = 216: the bubble's middle at (129.6, 129.6).
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const RgbFrame& frame = frames[i];
        const std::uint8_t* bubble = frame.at(130, 130);
        EXPECT_NEAR(bubble[0], 200, 12);
        EXPECT_NEAR(bubble[1], 30, 12);
        EXPECT_NEAR(frame.luma(1150, 130), 128, 6) << "the other top corner is the screen";
        EXPECT_NEAR(frame.luma(130, 600), 128, 6) << "so is the bottom left";

        // The dark plates, where the grey screen would otherwise be: the caption over the bottom
        // 120 rows for its 500 ms (frames 0 to 14), the badge over the top 120 rows while its
        // shortcut shows.
        const bool caption_shown = i < 15;
        const bool badge_shown = i >= 10 && i < 20;
        EXPECT_EQ(frame.darkest(640, 600, 720) < 80, caption_shown) << frame.darkest(640, 600, 720);
        EXPECT_EQ(frame.darkest(640, 0, 120) < 80, badge_shown) << frame.darkest(640, 0, 120);
    }
}

// A cut-out camera movie (ProRes 4444 with alpha, clear on its left half) keeps its alpha through
// the exporter's reading: the screen shows through the bubble where no person is.
TEST(ExportLayers, CutOutCameraShowsTheScreenAroundThePerson)
{
    pellix_testing::ScratchFolder folder;
    const auto screen = folder / "recording.mov";
    const auto camera = folder / "webcam-cutout.mov";
    const auto output = folder / "Demo.mp4";
    export_fixtures::make_movie({"-f", "lavfi", "-i", "color=c=0x808080:s=640x360:r=30:d=1.2", "-c:v", "libx264",
        "-preset", "ultrafast", "-pix_fmt", "yuv420p", screen.string()});
    export_fixtures::make_movie({"-f", "lavfi", "-i", "color=c=0xc81e1e:s=320x240:r=30:d=1.2", "-vf",
        "format=yuva444p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(lt(X,160),0,255)'", "-c:v", "prores_ks",
        "-profile:v", "4444", "-pix_fmt", "yuva444p10le", camera.string()});

    const std::string job = layered_job(screen.string(), camera.string(), output.string());
    const std::unique_ptr<char, decltype(&pellix_string_free)> reply(
        pellix_export(job.c_str(), nullptr, nullptr), &pellix_string_free);
    ASSERT_TRUE(reply);
    ASSERT_FALSE(nlohmann::json::parse(reply.get()).contains("error")) << reply.get();
    const std::vector<RgbFrame> frames = decoded_rgb(output);
    ASSERT_EQ(frames.size(), 30U);
    // The bubble shows the middle 240 × 240 of the camera, clear left of its middle. There the
    // screen shows through the bubble's backing: its shadow (black at 0.35) under its rim (white
    // at 0.35), both whole discs: 0.65·(0.65·128) + 0.35·255.
    EXPECT_NEAR(frames[5].luma(80, 130), 143, 6) << "the screen through the clear half";
    const std::uint8_t* person = frames[5].at(180, 130);
    EXPECT_NEAR(person[0], 200, 12);
    EXPECT_NEAR(person[1], 30, 12);
}

} // namespace
