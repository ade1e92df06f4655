// The translation exports with a stand-in `apertium` first on PATH: what reaches its command line
// and its standard input, how its answers are placed, and what becomes of a failing, crashing or
// hung run.

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "PellixBridge.h"
#include "fake_apertium.hpp"
#include "module_reply.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/thread_stats.hpp"
#include "translation/replies.hpp"

namespace pellix_bridge::translation {
namespace {

using nlohmann::json;
using testing::taken;
using testing::FakeApertium;
using testing::record_call;

// Sends a request through the exported C function with its default time limit. The dumped text is
// a temporary that lives until the whole expression ends, so the pointer stays valid during the
// call.
json translate(const json& request)
{
    return taken(pellix_translate(request.dump().c_str()));
}

json translation_request(std::string source, std::string target, std::vector<std::string> texts)
{
    return json{{"source", std::move(source)}, {"target", std::move(target)}, {"texts", std::move(texts)}};
}

json status(const json& request)
{
    return taken(pellix_translation_status(request.dump().c_str()));
}

TEST(TranslationExports, AnswersLandAtTheirIdsAndTextsAreOnlyInput)
{
    const FakeApertium apertium(std::string(record_call)
        + "printf '%s\\n' '<p id=\"2\">C &amp; D</p>' '<p id=\"7\">seven</p>' '<p id=\"uno\">one</p>' "
          "'<p id=\"0\">A</p>'");
    const json reply = translate(translation_request("en-US", "es", {"a", "-d /tmp --help", "c & d"}));
    // Position 1 was never answered and keeps its text; ids 7 and "uno" name no position.
    EXPECT_EQ(reply, json({{"texts", {"A", "-d /tmp --help", "C & D"}}}));
    // The record shows the arguments one a line, then the input. The text that looks like options
    // appears after the input marker alone, which proves it never became an argument. The shell
    // drops the newlines at the end of what it read and the script writes one back, hence the
    // single newline closing the expected string.
    EXPECT_EQ(apertium.calls(),
        "-u\n-f\nhtml-noent\neng-spa\n--- input\n"
        "<p id=\"0\">a</p>\n<p id=\"1\">-d /tmp --help</p>\n<p id=\"2\">c &amp; d</p>\n");
}

TEST(TranslationExports, ALanguageNamingNoListedModeNeverReachesACommandLine)
{
    // Even a listing that offers a mode shaped like an option gives nothing to run.
    const FakeApertium apertium(std::string(record_call) + "echo '<p id=\"0\">x</p>'", "  -d evil\n  eng-spa\n");
    struct Case {
        const char* source;
        const char* target;
        const char* error;
        const char* status;
    };
    // A refused translation names the languages exactly as they were asked for. The status answer
    // is independent of that refusal: Spanish to English is still "supported", because the
    // packaged table knows the pair even though this listing offers English to Spanish alone.
    const Case cases[] = {
        {"-d evil", "es", "no installed Apertium mode translates -d evil to es", "unsupported"},
        {"-d", "evil", "no installed Apertium mode translates -d to evil", "unsupported"},
        {"en", "-d evil", "no installed Apertium mode translates en to -d evil", "unsupported"},
        {"en", "ja", "no installed Apertium mode translates en to ja", "unsupported"},
        // Packaged, but this listing lacks it.
        {"es", "en", "no installed Apertium mode translates es to en", "supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        EXPECT_EQ(translate(translation_request(c.source, c.target, {"-d /tmp"})), json({{"error", c.error}}));
        EXPECT_EQ(status({{"source", c.source}, {"target", c.target}}), json({{"status", c.status}}));
    }
    // Listing the modes leaves no record, as the script answers `-l` before its body; an empty
    // record therefore means that no translation was started.
    EXPECT_EQ(apertium.calls(), "");
    // The malformed mode adds no language either, so the single good mode accounts for both codes.
    EXPECT_EQ(taken(pellix_translation_languages()), json({{"languages", {"en", "es"}}}));
}

// The two exports refuse with different words, and for_status picks both the function to call and
// the message to expect. A list with one wrong element is refused whole, so no partial batch is
// ever translated.
TEST(TranslationExports, BadRequestsAreRefusedBeforeAnythingRuns)
{
    const FakeApertium apertium(std::string(record_call) + "echo '<p id=\"0\">x</p>'");
    struct Case {
        const char* name;
        const char* request;
        bool for_status;
    };
    const Case cases[] = {
        // status: "invalid request"
        {"status not JSON", "source=en", true},
        {"status an array", R"(["en","es"])", true},
        {"status without target", R"({"source":"en"})", true},
        {"status with a number", R"({"source":"en","target":5})", true},
        {"status with null", R"({"source":null,"target":"es"})", true},
        // translate: "invalid translation request"
        {"translate not JSON", "{", false},
        {"translate a text", R"("hello")", false},
        {"translate without texts", R"({"source":"en","target":"es"})", false},
        {"translate texts not a list", R"({"source":"en","target":"es","texts":"hello"})", false},
        {"translate a number among the texts", R"({"source":"en","target":"es","texts":["a",1]})", false},
        {"translate null among the texts", R"({"source":"en","target":"es","texts":[null]})", false},
        {"translate a list among the texts", R"({"source":"en","target":"es","texts":[["a"]]})", false},
        {"translate without source", R"({"target":"es","texts":["a"]})", false},
        {"translate with a mistyped target", R"({"source":"en","target":["es"],"texts":["a"]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.for_status)
            EXPECT_EQ(taken(pellix_translation_status(c.request)), json({{"error", "invalid request"}}));
        else
            EXPECT_EQ(taken(pellix_translate(c.request)), json({{"error", "invalid translation request"}}));
    }
    EXPECT_EQ(taken(pellix_translation_status(nullptr)), json({{"error", "invalid request"}}));
    EXPECT_EQ(taken(pellix_translate(nullptr)), json({{"error", "invalid translation request"}}));
    EXPECT_EQ(apertium.calls(), "");

    // Other keys are ignored, and an empty batch needs no run.
    EXPECT_EQ(taken(pellix_translate(R"({"extra":1,"source":"en","target":"es","texts":[]})")),
        json({{"texts", json::array()}}));
    EXPECT_EQ(taken(pellix_translation_status(R"({"source":"en","target":"es","x":[]})")),
        json({{"status", "installed"}}));
    EXPECT_EQ(apertium.calls(), "");
}

// The message is the first line of standard error that holds more than blanks, trimmed at both
// ends, so the leading empty line and "more" are left out. With nothing on standard error a fixed
// text stands in. A run ended by a signal is a failure even when it had already written output,
// and a clean exit without a single paragraph has its own message.
TEST(TranslationExports, AFailedRunAnswersTheFirstLineOfItsErrors)
{
    struct Case {
        const char* name;
        std::string body;
        const char* error;
    };
    const Case cases[] = {
        {"exit 1 with a message", "printf '\\n  apertium: eng-spa is broken  \\nmore\\n' >&2; exit 1",
            "apertium: eng-spa is broken"},
        {"exit 1 in silence", "exit 1", "translation failed"},
        {"a crash", "echo 'half an answer'; kill -SEGV $$", "translation failed"},
        {"a crash with a message", "echo 'lt-proc: bad dictionary' >&2; kill -ABRT $$", "lt-proc: bad dictionary"},
        {"success without any answer", "echo 'no paragraphs at all'", "translation gave no answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeApertium apertium("cat > /dev/null\n" + c.body);
        EXPECT_EQ(translate(translation_request("en", "es", {"a", "b"})), json({{"error", c.error}}));
    }
}

// Tells whether a process has ended, counting a zombie as ended. When the process is gone its stat
// file cannot be opened, so the reads fail and the answer is true.
bool process_gone(pid_t pid)
{
    // All three reads go into the same string, so just the third word, the state, is left: "1234
    // (sleep) S" leaves "S". This holds for program names without blanks, like the one used here.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    // pid, (name), state: a zombie has ended; its parent (init here) only has not reaped it yet.
    return !(stat >> field >> field >> field) || field == "Z";
}

TEST(TranslationExports, AHungRunIsKilledAtTheLimitWithEverythingItStarted)
{
    // It reads nothing, so feeding it blocks on a full pipe, and it leaves a process of its own
    // running, as Apertium's pipeline does.
    const FakeApertium apertium("sleep 1000 &\necho $! > \"$calls.sleeper\"\nwait");
    // 400 texts of 1000 letters make at least 400,000 bytes, far more than the 64 KiB a Linux pipe
    // holds by default, so the write is sure to block.
    const std::vector<std::string> texts(400, std::string(1000, 'x'));
    // Taken before the run, to be compared afterwards: a helper thread still feeding or reading
    // the pipes would show up as a difference.
    const std::vector<pid_t> threads_before = pellix_testing::own_threads();

    const auto start = std::chrono::steady_clock::now();
    // The inner function is called directly because it accepts a time limit, which the export does
    // not. With nothing added per text, the 400 texts do not stretch the 1.5 seconds.
    const std::string reply = translate_reply(translation_request("en", "es", texts).dump().c_str(),
        TimeLimit{.base = std::chrono::milliseconds(1500), .per_text = std::chrono::milliseconds(0)});
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(json::parse(reply), json({{"error", "translation did not finish in time"}}));
    // The lower bound shows that the limit was really waited for. The upper one is generous for
    // slow machines, yet far below the 1000 seconds of the sleeper.
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::seconds(30)) << "the run was not stopped at its limit";
    EXPECT_EQ(pellix_testing::own_threads(), threads_before);
    // No child of ours is left, not even one to reap.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // With WNOHANG a child still running would give 0 and one that had ended would give its pid;
    // -1 with ECHILD is the one result that means no child exists. errno is read at once, before
    // another call can change it.
    EXPECT_EQ(errno, ECHILD);
    // The script wrote this pid before it began to wait. Had it never started, the text would be
    // empty and std::stoi would throw, failing the test.
    const pid_t sleeper = std::stoi(pellix_testing::file_content(apertium.folder() / "calls.sleeper"));
    // A killed process does not vanish at the instant of the signal, so the check is repeated for
    // up to 100 times 20 ms, about 2 seconds.
    for (int attempt = 0; attempt < 100 && !process_gone(sleeper); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(process_gone(sleeper)) << "the pipeline's own process still runs";
}

TEST(TranslationExports, ALargeBatchFlowsBothWaysAtOnce)
{
    // Echoing as it reads, the stand-in fills its output pipe long before its input has all come:
    // a writer that waited for its reader (or the other way round) would never finish.
    const FakeApertium apertium("exec cat");
    // The number in front makes every text different, so an answer that landed in the wrong place
    // could not go unnoticed. With 200 letters in each, the batch is over 600,000 bytes in both
    // directions.
    std::vector<std::string> texts;
    for (int index = 0; index < 3000; ++index)
        texts.push_back(std::to_string(index) + " R&D <b> \"x\" 'y' " + std::string(200, 'z'));
    EXPECT_EQ(translate(translation_request("en", "es", texts)), json({{"texts", texts}}));
}

// PATH is replaced, not extended, by an empty folder, so no `apertium` can be found even on a
// machine that has it. An absent program counts as an empty listing: status falls back to the
// packaged table, and a translation is refused for want of a mode, not reported as a failed run.
TEST(TranslationExports, WithoutApertiumNothingIsInstalledAndNothingFails)
{
    // Declared before the PATH change, so it is destroyed after it and the folder outlasts the
    // setting that names it.
    const pellix_testing::ScratchFolder empty;
    const pellix_testing::ScopedEnvironment path("PATH", empty.path().string());
    EXPECT_EQ(taken(pellix_translation_languages()), json({{"languages", json::array()}}));
    EXPECT_EQ(status({{"source", "en"}, {"target", "ca"}}), json({{"status", "supported"}}));
    EXPECT_EQ(status({{"source", "en-US"}, {"target", "es"}}), json({{"status", "supported"}}));
    EXPECT_EQ(status({{"source", "en"}, {"target", "ja"}}), json({{"status", "unsupported"}}));
    EXPECT_EQ(translate(translation_request("en", "es", {"Hello"})),
        json({{"error", "no installed Apertium mode translates en to es"}}));
}

} // namespace
} // namespace pellix_bridge::translation
