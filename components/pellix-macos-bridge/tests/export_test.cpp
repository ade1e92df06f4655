/*
 * Drives run_export against a table whose exporter is a local fake, checking what crosses the
 * boundary both ways: the job text going in, the progress answers coming back, and the reply or
 * error read from the returned text. The fake notes its calls in one static record, while the
 * shared fake module holds the next reply and the issued and released addresses. Both outlive a
 * test, so reset has to run before each export whose records are checked.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_module.hpp"
#include "pellix_macos_bridge/export.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_core::ErrorKind;
using testing::fake_issue;
using testing::fake_module;
using testing::reset_fake_module;

struct ExportCalls {
    std::vector<std::string> jobs;
    bool had_callback = false;
    // What the progress function answered, call by call.
    std::vector<bool> answers;
};

ExportCalls& calls()
{
    static ExportCalls recorded;
    return recorded;
}

char* fake_export(const char* job, pellix_export_progress_fn progress, void* context)
{
    // Copies the job while the pointer is valid; as a C string it is read only up to its first
    // NUL.
    calls().jobs.emplace_back(job);
    calls().had_callback = progress != nullptr;
    // All three calls happen before the reply is issued, and a false answer doesn't stop the loop,
    // so a test sees the answer to every fraction.
    if (progress != nullptr) {
        for (const double fraction : {0.0, 0.5, 1.0})
            calls().answers.push_back(progress(fraction, context));
    }
    return fake_issue();
}

BridgeApi export_api()
{
    // Starting from fake_api keeps the counting string_free, on which the released checks rely.
    BridgeApi api = testing::fake_api();
    api.export_job = &fake_export;
    return api;
}

void reset(std::optional<std::string> reply)
{
    reset_fake_module(std::move(reply));
    // Without this the answers of an earlier run would stay in front of the new ones.
    calls() = ExportCalls{};
}

TEST(RunExport, HandsTheJobOverAndTheProgressAnswersBack)
{
    reset(R"({"path":"/e/Demo.mp4","warnings":["The music was left out: gone"]})");
    std::vector<double> fractions;
    // Goes on only below 0.5, so the fractions 0.0, 0.5 and 1.0 are answered true, false, false.
    const auto reply = run_export(export_api(), R"({"fps":30})", [&](double fraction) {
        fractions.push_back(fraction);
        return fraction < 0.5;
    });
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(*reply, (ExportReply{"/e/Demo.mp4", {"The music was left out: gone"}}));
    EXPECT_EQ(calls().jobs, std::vector<std::string>{R"({"fps":30})"});
    EXPECT_EQ(fractions, (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(calls().answers, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(fake_module().released, fake_module().issued);

    // A closure that throws cannot say to go on.
    reset(R"({"path":"/e/Demo.mp4"})");
    ASSERT_TRUE(run_export(export_api(), "{}", [](double) -> bool { throw std::runtime_error("broken"); }));
    EXPECT_EQ(calls().answers, (std::vector<bool>{false, false, false}));

    // Without a closure the module gets none, so nothing can cancel.
    reset(R"({"path":"/e/Demo.mp4"})");
    const auto quiet = run_export(export_api(), "{}", ExportProgressFn());
    ASSERT_TRUE(quiet);
    EXPECT_TRUE(quiet->warnings.empty());
    EXPECT_FALSE(calls().had_callback);
}

TEST(RunExport, FailuresAsTheirKindAndText)
{
    struct Case {
        std::string name;
        std::string job;
        std::optional<std::string> reply;
        ErrorKind kind;
        std::string message;
        bool reaches_module = true;
    };
    // Each message needs only to occur in the error's text, and an empty one matches any text. The
    // NUL row gives its length, 7 bytes of object, the NUL and 2 more, because a plain literal
    // would end at the NUL; its reply is a good one, so only a refusal before the call can make it
    // fail.
    const Case cases[] = {
        {"cancelled", "{}", R"({"error":"Export cancelled."})", ErrorKind::Platform, "Export cancelled."},
        {"bad job", "{}", R"({"error":"invalid export job: frames[12]: missing key `ripples`"})", ErrorKind::Platform,
            "invalid export job: frames[12]: missing key `ripples`"},
        {"nothing", "{}", std::nullopt, ErrorKind::Platform, "bridge returned nothing"},
        {"no path", "{}", R"({"warnings":[]})", ErrorKind::Serialization, "path"},
        {"path of another type", "{}", R"({"path":3})", ErrorKind::Serialization, "expected a string"},
        {"warnings of another type", "{}", R"({"path":"/e/a.mp4","warnings":"x"})", ErrorKind::Serialization,
            "expected a sequence"},
        {"not JSON", "{}", "done", ErrorKind::Serialization, ""},
        // The module would read only the part before the NUL.
        {"NUL in the job", std::string("{\"a\":1}\0{}", 10), R"({"path":"/e/a.mp4"})", ErrorKind::InvalidInput,
            "job contains NUL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.reply);
        const auto reply = run_export(export_api(), c.job, [](double) { return true; });
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind(), c.kind);
        EXPECT_NE(reply.error().message().find(c.message), std::string::npos) << reply.error().message();
        EXPECT_EQ(calls().jobs.size(), c.reaches_module ? 1u : 0u);
        EXPECT_EQ(fake_module().released, fake_module().issued);
    }
}

TEST(RunExport, ATableWithoutTheExporterSaysSo)
{
    reset(R"({"path":"/e/a.mp4"})");
    // fake_api sets no export_job, so the good reply above is never asked for.
    const auto reply = run_export(testing::fake_api(), "{}", ExportProgressFn());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), "the media module does not provide pellix_export");
}

} // namespace
} // namespace pellix_macos_bridge::ffi
