/*
 * Tests the C-callable trampolines through which the media module reaches C++ closures. Each test
 * passes the address of a closure as the untyped context and calls the trampoline directly, as the
 * module would. Covered are the mapping of arguments, null pointers and closures that throw.
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/log/log.hpp"
#include "pellix_macos_bridge/callbacks.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

TEST(SampleTrampoline, MapsKindCodesAndPassesTheModulesSample)
{
    struct Case {
        std::int32_t code;
        TrackKind kind;
    };
    // Codes 0 and 1 have their own kinds; 2 and unknown codes alike, here 7 and -1, become
    // Microphone.
    const Case cases[] = {
        {0, TrackKind::Screen},
        {1, TrackKind::SystemAudio},
        {2, TrackKind::Microphone},
        {7, TrackKind::Microphone},
        {-1, TrackKind::Microphone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::optional<TrackKind> seen;
        const pellix_sample* seen_sample = nullptr;
        SampleFn cell = [&](TrackKind kind, const pellix_sample& sample) {
            seen = kind;
            seen_sample = &sample;
        };
        const pellix_sample sample{};
        sample_trampoline(c.code, &sample, &cell);
        EXPECT_EQ(seen, c.kind);
        // The module's sample itself, not a copy.
        EXPECT_EQ(seen_sample, &sample);
    }
}

TEST(SampleTrampoline, DeliversNothingWithoutSampleOrContext)
{
    int calls = 0;
    SampleFn cell = [&](TrackKind, const pellix_sample&) { ++calls; };
    const pellix_sample sample{};
    // Code 0 is valid in both calls, so the null pointer alone has to stop the delivery.
    sample_trampoline(0, nullptr, &cell);
    sample_trampoline(0, &sample, nullptr);
    EXPECT_EQ(calls, 0);
}

TEST(KeyTrampoline, CopiesTheTextRepairedAndIgnoresNull)
{
    std::vector<std::string> seen;
    KeyFn cell = [&](std::string_view text) { seen.emplace_back(text); };
    key_trampoline("\xE2\x8C\x98\xE2\x87\xA7S", &cell);
    // The byte 0xFF cannot occur in UTF-8, so it becomes the replacement character, EF BF BD in
    // the expected text. The two calls after it add nothing, which leaves two entries from four
    // calls.
    key_trampoline("A\xFF", &cell);
    key_trampoline(nullptr, &cell);
    key_trampoline("B", nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"\xE2\x8C\x98\xE2\x87\xA7S", "A\xEF\xBF\xBD"}));
}

TEST(ProgressTrampolines, PassTheFractionAndTheExportAnswer)
{
    std::vector<double> seen;
    ProgressFn progress = [&](double fraction) { seen.push_back(fraction); };
    progress_trampoline(0.25, &progress);
    progress_trampoline(1.0, &progress);
    EXPECT_EQ(seen, (std::vector<double>{0.25, 1.0}));

    // True means go on. At 0.1 the closure agrees to continue; at exactly 0.5 the strict
    // comparison gives false, and the trampoline has to pass both answers through.
    ExportProgressFn go_on_until_half = [](double fraction) { return fraction < 0.5; };
    EXPECT_TRUE(export_progress_trampoline(0.1, &go_on_until_half));
    EXPECT_FALSE(export_progress_trampoline(0.5, &go_on_until_half));
}

TEST(Trampolines, KeepWhatAClosureThrowsAwayFromTheModule)
{
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    // Installed before the closures run, so that what the trampolines log about each exception
    // lands in the sink.
    const pellix_core::log::ScopedSink installed(sink);
    SampleFn sample_cell = [](TrackKind, const pellix_sample&) { throw std::runtime_error("writer gone"); };
    // An int is not a std::exception, so a handler for that type alone would let it escape into
    // the module.
    KeyFn key_cell = [](std::string_view) { throw 5; };
    ProgressFn progress_cell = [](double) { throw std::runtime_error("ui gone"); };
    // The return type is spelled out because a body that only throws would deduce void, which does
    // not fit a callback that answers bool.
    ExportProgressFn export_cell = [](double) -> bool { throw std::runtime_error("ui gone"); };
    const pellix_sample sample{};

    EXPECT_NO_THROW(sample_trampoline(0, &sample, &sample_cell));
    EXPECT_NO_THROW(key_trampoline("A", &key_cell));
    EXPECT_NO_THROW(progress_trampoline(0.5, &progress_cell));
    // A closure that cannot answer cancels rather than lets the export run on unobserved.
    EXPECT_FALSE(export_progress_trampoline(0.5, &export_cell));
    // One record for each of the four throwing closures: an exception is held back from the module
    // but not lost.
    EXPECT_EQ(sink->records().size(), 4u);
}

} // namespace
} // namespace pellix_macos_bridge::ffi
