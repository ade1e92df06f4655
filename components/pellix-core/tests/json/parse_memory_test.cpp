// What a read holds at its peak, counted through operator new (this suite replaces it), against
// the size of the text read: the tree once took about forty times the text of an array of
// small integers.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_testing/allocation_meter.hpp"

namespace pellix_core::json {
namespace {

constexpr std::size_t text_size = 20'000'000;

// Integers from 0 to 999 as the document's only array.
std::string integer_array()
{
    std::string text = "[";
    text.reserve(text_size + 8);
    std::uint32_t state = 7;
    while (text.size() < text_size) {
        state = state * 1664525u + 1013904223u;
        text += std::to_string((state >> 8) % 1000);
        text += ',';
    }
    text.back() = ']';
    return text;
}

// The worst case for a tree of 16-byte nodes: two bytes of text a value.
std::string zeros_array()
{
    std::string text(text_size + 1, '0');
    text.front() = '[';
    for (std::size_t at = 2; at + 2 < text.size(); at += 2)
        text[at] = ',';
    text.back() = ']';
    return text;
}

std::string recording_list()
{
    const std::string record =
        R"({"id":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","title":"Weekly sync 1234","kind":"screen",)"
        R"("createdAt":"2025-03-01T09:30:05.500Z","durationMs":1500,"bundlePath":"/home/u/Videos/Pellix/w.pellix"})";
    std::string text = "[";
    while (text.size() < text_size)
        text += record + ",";
    text.back() = ']';
    return text;
}

double peak_over_text(const std::string& text, auto read)
{
    pellix_testing::AllocationPeak meter;
    EXPECT_TRUE(read(text));
    return static_cast<double>(meter.bytes()) / static_cast<double>(text.size());
}

TEST(ParseMemory, NoReadHoldsMoreThanAboutEightTimesItsText)
{
    struct Case {
        const char* name;
        std::string text;
        double tree_bound;
        double read_bound;
    };
    const Case cases[] = {
        {"small integers", integer_array(), 5, 6},
        // the values read take another two bytes per byte of text
        {"zeros", zeros_array(), 8.5, 10.5},
        {"recordings", recording_list(), 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double tree = peak_over_text(c.text, [](const std::string& text) { return parse(text).has_value(); });
        EXPECT_LT(tree, c.tree_bound);
        const double read = peak_over_text(c.text, [&](const std::string& text) {
            if (c.text.starts_with("[{"))
                return from_text<std::vector<domain::recording::RecordingMeta>>(text).has_value();
            return from_text<std::vector<std::uint32_t>>(text).has_value();
        });
        EXPECT_LT(read, c.read_bound);
    }
}

} // namespace
} // namespace pellix_core::json
