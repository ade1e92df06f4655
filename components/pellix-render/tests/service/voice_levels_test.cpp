// The voice cache and "mic-levels.json" with a fake module that counts its calls.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/log/log.hpp"
#include "pellix_render/service/render_service.hpp"
#include "service_fixture.hpp"

namespace pellix_render::service {
namespace {

using pellix_testing::file_content;
using pellix_testing::write_content;

// What the fake answers and which paths it was asked for. The mutex guards both, because several
// threads may call the module at once.
struct FakeLevels {
    std::mutex mutex;
    std::optional<std::string> reply;
    std::vector<std::string> paths;
};

// The module is a table of plain function pointers with no room for a context, so its state has to
// be reachable globally. It outlives each test, which is why SetUp resets it.
FakeLevels& fake()
{
    static FakeLevels state;
    return state;
}

char* fake_mic_levels(const char* path)
{
    FakeLevels& state = fake();
    const std::lock_guard lock(state.mutex);
    state.paths.emplace_back(path);
    // A null pointer plays the module that gives no reply at all.
    if (!state.reply)
        return nullptr;
    // The caller gets its own copy and hands it back through `string_free`. `strdup` allocates
    // with malloc, so `fake_free` has to use `std::free`.
    return ::strdup(state.reply->c_str());
}

void fake_free(char* text)
{
    std::free(text);
}

pellix_macos_bridge::ffi::BridgeApi fake_api()
{
    // Only the two functions these tests need are named; the other members keep their defaults.
    return pellix_macos_bridge::ffi::BridgeApi{.string_free = &fake_free, .mic_levels = &fake_mic_levels};
}

// Counts calls since SetUp, so a test with several cases compares differences or checks the sum at
// its end.
std::size_t module_calls()
{
    const std::lock_guard lock(fake().mutex);
    return fake().paths.size();
}

// Twenty windows, loud at 7 over a floor of -120: one span [700, 2300].
constexpr const char* one_word_reply =
    R"({"levels":[-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-20.5,-120.0,-120.0,)"
    R"(-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-120.0]})";
// The same levels as the reply, but stored as the bare array without the surrounding object. The
// tests compare this byte for byte.
constexpr const char* one_word_file =
    "[-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-20.5,-120.0,-120.0,"
    "-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-120.0,-120.0]";
const std::vector<VoiceSpan> one_word_spans{{700, 2300}};

class VoiceLevels : public testing::ServiceFixture {
protected:
    void SetUp() override
    {
        // The base comes first, as it makes the library that `new_service` passes on.
        ServiceFixture::SetUp();
        const std::lock_guard lock(fake().mutex);
        fake().reply = one_word_reply;
        fake().paths.clear();
    }

    // nullopt makes the next measurements fail; a text is returned as it stands, valid or not.
    void set_reply(std::optional<std::string> reply)
    {
        const std::lock_guard lock(fake().mutex);
        fake().reply = std::move(reply);
    }

    // Each service starts with an empty cache, while the library and the levels file are shared. A
    // new one therefore shows what is read from disk.
    std::shared_ptr<RenderService> new_service() { return RenderService::create(m_library, fake_api()); }
};

TEST_F(VoiceLevels, MeasuresOnceWritesTheFileAndSharesTheSpans)
{
    const auto service = new_service();
    const auto first = service->voice_levels(m_id);
    ASSERT_TRUE(first.has_value()) << first.error().display();
    EXPECT_EQ(**first, one_word_spans);
    // The module is asked for the movie inside the bundle. That file does not exist here; the fake
    // only notes the path.
    EXPECT_EQ(fake().paths, (std::vector<std::string>{(m_bundle / "recording.mov").string()}));
    EXPECT_EQ(file_content(levels_file()), one_word_file);
    // No temporary file may stay behind next to the finished one.
    EXPECT_FALSE(std::filesystem::exists(m_bundle / "mic-levels.json.tmp"));

    // A hit touches neither the module nor the file: with the file gone it still answers.
    std::filesystem::remove(levels_file());
    const auto second = service->voice_levels(m_id);
    ASSERT_TRUE(second.has_value());
    // The same pointer, so the second caller shares the list instead of getting an equal one.
    EXPECT_EQ(second->get(), first->get());
    EXPECT_EQ(module_calls(), 1u);
    EXPECT_FALSE(std::filesystem::exists(levels_file()));

    // This call gives the spans by value, taken from the same cached entry.
    const auto copy = service->mic_levels(m_id);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, one_word_spans);
}

TEST_F(VoiceLevels, ANewServiceReadsTheFileAndNeverCallsTheModule)
{
    struct Case {
        std::string name;
        std::string file;
        std::vector<VoiceSpan> spans;
    };
    const Case cases[] = {
        {"levels", one_word_file, one_word_spans},
        {"white space", std::string(" \n") + one_word_file + "\n", one_word_spans},
        // What a movie without a microphone measured: a real result, kept.
        {"no levels", "[]", {}},
    };
    // If the module were called after all, it would fail and the first two cases would get no
    // spans. The last case expects none anyway, so there the call count at the end decides.
    set_reply(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_content(levels_file(), c.file);
        // A service kept from the previous case would answer from its cache and never look at the
        // new file.
        const auto spans = new_service()->voice_levels(m_id);
        ASSERT_TRUE(spans.has_value()) << spans.error().display();
        EXPECT_EQ(**spans, c.spans);
        // A readable file is left as it is, white space included, and not rewritten in the compact
        // form.
        EXPECT_EQ(file_content(levels_file()), c.file);
    }
    EXPECT_EQ(module_calls(), 0u);
}

TEST_F(VoiceLevels, AFileThatDoesNotReadIsMeasuredAgainAndReplaced)
{
    for (const std::string broken : {"null", "[-120.0,-20.", "[-120.0,null]", ""}) {
        SCOPED_TRACE(broken);
        write_content(levels_file(), broken);
        const auto spans = new_service()->voice_levels(m_id);
        ASSERT_TRUE(spans.has_value()) << spans.error().display();
        EXPECT_EQ(**spans, one_word_spans);
        EXPECT_EQ(file_content(levels_file()), one_word_file);
    }
    // One measurement for each of the four broken texts.
    EXPECT_EQ(module_calls(), 4u);
}

TEST_F(VoiceLevels, AFailedMeasurementGivesNoSpansKeepsNothingAndIsRetried)
{
    // Each reply fails at a different stage: no text, a reported error, text that does not parse,
    // and valid JSON without levels. The caller sees the same in all four, an empty list and not
    // an error.
    struct Case {
        std::string name;
        std::optional<std::string> reply;
    };
    const Case cases[] = {
        {"no reply", std::nullopt},
        {"error reply", R"({"error":"could not read the mic"})"},
        {"not JSON", "levels"},
        {"no levels", R"({"tracks":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_reply(c.reply);
        const auto before = module_calls();
        // Held here as well as by the sink, so the records can be read after the inner block has
        // ended the capture.
        const auto capture = std::make_shared<pellix_core::log::CaptureSink>();
        const auto service = new_service();
        {
            const pellix_core::log::ScopedSink sink(capture);
            const auto spans = service->voice_levels(m_id);
            ASSERT_TRUE(spans.has_value()) << spans.error().display();
            EXPECT_TRUE((*spans)->empty());
        }
        // A failure must not leave a file: an empty array there would read as a real result and
        // stop later measurements.
        EXPECT_FALSE(std::filesystem::exists(levels_file()));
        const auto records = capture->records();
        const auto warning = std::ranges::find_if(records, [](const auto& record) {
            return record.message == "could not measure microphone levels";
        });
        ASSERT_NE(warning, records.end());
        EXPECT_EQ(warning->level, pellix_core::log::Level::Warn);
        EXPECT_EQ(warning->target, "pellix_render::service");
        EXPECT_FALSE(warning->field("err").empty());

        // Nothing was cached: once the module answers, the same service measures again.
        set_reply(one_word_reply);
        const auto retried = service->voice_levels(m_id);
        ASSERT_TRUE(retried.has_value());
        EXPECT_EQ(**retried, one_word_spans);
        // The failed call and the retry, one each. A cached failure would make it one.
        EXPECT_EQ(module_calls(), before + 2);
        // Without this the next case's service would read the file and never meet its own reply.
        std::filesystem::remove(levels_file());
    }
}

TEST_F(VoiceLevels, EightThreadsOnAColdCacheGetEqualLists)
{
    const auto service = new_service();
    // Sized before the threads start, so each writes to its own slot and the vector never moves.
    std::vector<std::shared_ptr<const RenderService::VoiceSpans>> results(8);
    {
        // A jthread joins when destroyed, so all eight are done at the end of this block and the
        // results can be read.
        std::vector<std::jthread> threads;
        // `index` is captured by copy because the loop changes it while the threads run.
        for (std::size_t index = 0; index < results.size(); ++index)
            threads.emplace_back([&, index] {
                auto spans = service->voice_levels(m_id);
                if (spans)
                    results[index] = *spans;
            });
    }
    for (const auto& spans : results) {
        // A thread that got an error left its slot null, and it shows here.
        ASSERT_NE(spans, nullptr);
        EXPECT_EQ(*spans, one_word_spans);
    }
    EXPECT_EQ(file_content(levels_file()), one_word_file);
    // Threads that miss together may each measure, and how many do depends on timing, so only the
    // lower bound is fixed.
    EXPECT_GE(module_calls(), 1u);
    // Once the racers are done, one entry answers everyone.
    const auto after = service->voice_levels(m_id);
    // Taken after the lookup above, so the next one has to be a pure cache hit to leave the count
    // alone.
    const auto calls = module_calls();
    EXPECT_EQ(service->voice_levels(m_id)->get(), after->get());
    EXPECT_EQ(module_calls(), calls);
}

TEST_F(VoiceLevels, AnUnknownRecordingIsNotFoundAndCachesNothing)
{
    const auto service = new_service();
    const RecordingId unknown = RecordingId::generate().value();
    const auto spans = service->voice_levels(unknown);
    ASSERT_FALSE(spans.has_value());
    // The error names the id, and the library is asked before the module, so the call count stays
    // at zero.
    EXPECT_EQ(spans.error(), pellix_core::CoreError::not_found("recording " + unknown.to_string()));
    EXPECT_EQ(module_calls(), 0u);

    // Once the library knows it, the same service finds it.
    const auto bundle = m_folder / "Recordings" / "late.pellix";
    // The bundle folder has to exist, as the levels file is written into it.
    std::filesystem::create_directories(bundle);
    ASSERT_TRUE(m_library
                    ->insert({unknown, "Late", pellix_core::domain::recording::RecordingKind::Screen,
                        pellix_core::time::UtcTime::now(), 1'000,
                        pellix_core::domain::recording::BundlePath(bundle)})
                    .has_value());
    // Succeeds only if the earlier not-found answer was not kept for this id.
    const auto found = service->voice_levels(unknown);
    ASSERT_TRUE(found.has_value()) << found.error().display();
    EXPECT_EQ(**found, one_word_spans);
}

} // namespace
} // namespace pellix_render::service
