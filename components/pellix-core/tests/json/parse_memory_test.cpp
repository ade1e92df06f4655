// What a read holds at its peak, counted through operator new (this suite replaces it), against
// the size of the text read: the tree once took about forty times the text of an array of
// small integers, and the typed reader builds no tree at all where it can help it.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_testing/allocation_meter.hpp"
#include "pellix_testing/json_shapes.hpp"

namespace pellix_core::json {
namespace {

using pellix_testing::array_of;
using pellix_testing::Flag;

constexpr std::size_t text_size = 20'000'000;
// The shapes below cost the same per byte at any size.
constexpr std::size_t small_text_size = 4'000'000;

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
    return array_of(
        R"({"id":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","title":"Weekly sync 1234","kind":"screen",)"
        R"("createdAt":"2025-03-01T09:30:05.500Z","durationMs":1500,"bundlePath":"/home/u/Videos/Pellix/w.pellix"})",
        text_size);
}

// Records whose one unknown member nests as deep as a document may: all of it read and skipped.
std::string deeply_nested_list()
{
    return array_of(pellix_testing::deeply_nested_flag(), small_text_size);
}

double peak_over_text(const std::string& text, auto read)
{
    pellix_testing::AllocationPeak meter;
    EXPECT_TRUE(read(text));
    return static_cast<double>(meter.bytes()) / static_cast<double>(text.size());
}

template <class T>
bool reads_as(const std::string& text)
{
    return from_text<T>(text).has_value();
}

TEST(ParseMemory, NoReadHoldsMoreThanAboutEightTimesItsText)
{
    struct Case {
        const char* name;
        std::string text;
        // What parse's tree may hold; none where only the typed read is held to the bound.
        std::optional<double> tree_bound;
        double read_bound;
        bool (*read)(const std::string&);
    };
    const Case cases[] = {
        {"small integers", integer_array(), 5, 6, reads_as<std::vector<std::uint32_t>>},
        // the values read take another two bytes per byte of text
        {"zeros", zeros_array(), 8.5, 10.5, reads_as<std::vector<std::uint32_t>>},
        {"recordings", recording_list(), 5, 8, reads_as<std::vector<domain::recording::RecordingMeta>>},
        // the strings read take 32 bytes for four of text
        {"one-character strings", array_of(R"("a")", small_text_size), std::nullopt, 8.5,
            reads_as<std::vector<std::string>>},
        // the size of each container, counted beforehand, takes most of these
        {"empty objects", array_of("{}", small_text_size), std::nullopt, 4, reads_as<std::vector<Flag>>},
        {"deep nesting", deeply_nested_list(), std::nullopt, 4, reads_as<std::vector<Flag>>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tree_bound) {
            const double tree =
                peak_over_text(c.text, [](const std::string& text) { return parse(text).has_value(); });
            EXPECT_LT(tree, *c.tree_bound);
        }
        EXPECT_LT(peak_over_text(c.text, c.read), c.read_bound);
    }
}

} // namespace
} // namespace pellix_core::json
