// pellix-export-tool job as a developer runs it, and the export's disk failures, which need a
// process of their own (a file-size limit).

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pellix_testing/media_check.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

// The elements of the job's frames array without its brackets. Multiplying before the integer
// division keeps the times from drifting: t runs 0, 33, 66, 100, where i * (1000 / 30) would give
// 99 for the fourth.
std::string frames(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += fmt::format(R"({}{{"t":{},"zoom":1,"focusX":0.5,"focusY":0.5,"ripples":[],"cameraScale":1}})",
            i == 0 ? "" : ",", i * 1000 / 30);
    return text;
}

std::string job(const std::filesystem::path& media, const std::filesystem::path& output, int count)
{
    // Doubled braces are literal ones for fmt. The paths go through nlohmann::json so that quotes
    // and backslashes in them are escaped, and dump adds the surrounding quotes.
    return fmt::format(R"({{"media":{},"output":{},"format":"mp4","fps":30,"bitrate":2000000,)"
                       R"("layout":{{"width":320,"height":240,"x":0,"y":0,"w":320,"h":240,"radius":0,"pad":0}},)"
                       R"("style":{{"background":{{"type":"solid","color":"#000000"}},"shadow":0,)"
                       R"("cursor":{{"visible":false,"size":1,"clickEffect":false}}}},"frames":[{}]}})",
        nlohmann::json(media.string()).dump(), nlohmann::json(output.string()).dump(), frames(count));
}

class ExportToolJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two seconds at 30 frames a second make 60 frames, enough for the longest job below. If
        // ffmpeg fails, the fatal assertion in SetUp keeps the test body from running.
        const auto made = pellix_testing::run_program({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
            "testsrc2=s=320x240:r=30:d=2", "-c:v", "libx264", "-preset", "ultrafast", (m_folder / "busy.mp4").string()});
        ASSERT_EQ(made.exit_code, 0) << made.errors;
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted to compare with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    pellix_testing::ScratchFolder m_folder;
};

TEST_F(ExportToolJob, PrintsProgressAndTheReply)
{
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        const char* codec;
    };
    // Both cases use the same job, which asks for mp4; the flag alone must change the codec, while
    // the output path stays out.mp4.
    const Case cases[] = {
        {"the job's format", {}, "h264"},
        {"--lossless", {"--lossless"}, "ffv1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto output = m_folder / "out.mp4";
        pellix_testing::write_content(m_folder / "job.json", job(m_folder / "busy.mp4", output, 20));
        std::vector<std::string> command{PELLIX_EXPORT_TOOL, "job", (m_folder / "job.json").string()};
        command.insert(command.end(), c.flags.begin(), c.flags.end());
        const auto result = pellix_testing::run_program(command);
        // Fatal, because parsing the output of a failed run as JSON could throw and hide the
        // tool's own error text.
        ASSERT_EQ(result.exit_code, 0) << result.errors;
        // Comparing parsed values ignores spacing and key order, but standard output must hold
        // nothing besides the one JSON reply.
        EXPECT_EQ(nlohmann::json::parse(result.output),
            (nlohmann::json{{"path", output.string()}, {"warnings", nlohmann::json::array()}}));
        // The first of 20 frames is 1/20, printed with four decimals.
        EXPECT_NE(result.errors.find("progress 0.0500\n"), std::string::npos) << result.errors;
        // The last frame's 1.0, and the one after the file is complete.
        const auto last = result.errors.find("progress 1.0000\n");
        ASSERT_NE(last, std::string::npos) << result.errors;
        // Starting one character past the first match finds a second, separate line.
        EXPECT_NE(result.errors.find("progress 1.0000\n", last + 1), std::string::npos) << result.errors;
        EXPECT_EQ(pellix_testing::ffprobe(output)["streams"][0]["codec_name"], c.codec);
    }
}

// The limit is set in a bash child, so the fixture's own files are not subject to it. An ignored
// signal stays ignored across exec, which lets the tool see the failed write as an error. Bash
// takes the first argument after the script as $0, here the tool, and the next as $1, the job.
TEST_F(ExportToolJob, ADiskFailureStopsTheExportAndLeavesNoPartialFile)
{
    const auto output = m_folder / "out.mp4";
    pellix_testing::write_content(output, "older export");
    // 60 frames are two seconds, nominally about 500,000 bytes at the job's bitrate, far beyond
    // the limit.
    pellix_testing::write_content(m_folder / "job.json", job(m_folder / "busy.mp4", output, 60));
    // Files may grow to 64 KiB; writing past it fails with EFBIG instead of ending the process.
    const auto result = pellix_testing::run_program({"bash", "-c",
        "ulimit -f 64 && trap '' XFSZ && exec \"$0\" job \"$1\"", PELLIX_EXPORT_TOOL,
        (m_folder / "job.json").string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.errors.find("writing: "), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("File too large"), std::string::npos) << result.errors;
    // The full listing catches a leftover under whatever name it was written; the expected names
    // must be in sorted order, as entries returns them.
    EXPECT_EQ(entries(), (std::vector<std::string>{"busy.mp4", "job.json", "out.mp4"}));
    EXPECT_EQ(pellix_testing::file_content(output), "older export");
}

} // namespace
