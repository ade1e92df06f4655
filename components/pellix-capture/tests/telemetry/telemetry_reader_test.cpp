/*
 * Checks how cursor and key telemetry files are read back, including files whose writing broke
 * off. The tests put literal bytes in a scratch folder, or leave the file out, then compare the
 * records or the error the reader returns. The rule they pin down is that a cut last line without
 * a line feed is dropped and the records before it kept, while a bad line that ends in a line feed
 * fails the whole read with its number, counted from 1.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_capture/telemetry/telemetry_reader.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_capture::telemetry {
namespace {

using pellix_testing::ScratchFolder;
using pellix_testing::write_content;

// Both lines carry their own line feed, so cases can join them with + and cut or extend the
// result.
const std::string first = "{\"t\":10,\"x\":0.25000,\"y\":0.75000,\"b\":0,\"c\":\"arrow\"}\n";
const std::string second = "{\"t\":18,\"x\":-0.12500,\"y\":1.04000,\"b\":1,\"c\":\"closedHand\"}\n";
// The values these two lines must read back as; text and event have to be changed together. The
// comparison is exact, so -0.12500 and 1.04000 must parse to the same doubles as the literals
// here.
const CursorEvent first_event{10, 0.25, 0.75, false, CursorKind::Arrow};
const CursorEvent second_event{18, -0.125, 1.04, true, CursorKind::ClosedHand};

TEST(ReadCursorEvents, WholeLinesAndWhatACrashLeavesAtTheEnd)
{
    struct Case {
        const char* name;
        std::string content;
        std::vector<CursorEvent> expected;
    };
    // What counts is whether the last line is complete JSON, not whether its line feed is there:
    // `second` without its final byte still yields its event. The last case shows the reader
    // taking more than 0 and 1 for `b`, and whole numbers for `x` and `y`.
    const Case cases[] = {
        {"empty file", "", {}},
        {"whole lines", first + second, {first_event, second_event}},
        {"last line cut inside a number", first + "{\"t\":18,\"x\":-0.12", {first_event}},
        {"last line cut inside a text", first + "{\"t\":18,\"x\":-0.12500,\"y\":1.04000,\"b\":1,\"c\":\"clo",
            {first_event}},
        {"last line cut to one byte", first + "{", {first_event}},
        {"only a cut line", "{\"t\":1", {}},
        {"last line whole but for its line feed", first + second.substr(0, second.size() - 1),
            {first_event, second_event}},
        {"any button value but 0 is pressed", "{\"t\":1,\"x\":0,\"y\":1,\"b\":7,\"c\":\"ibeam\"}\n",
            {{1, 0, 1, true, CursorKind::IBeam}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        write_content(folder / cursor_file_name, c.content);
        auto events = read_cursor_events(folder / cursor_file_name);
        // A failed read ends the whole test here, so the result is not dereferenced without a
        // value and the remaining cases do not run.
        ASSERT_TRUE(events) << events.error().display();
        EXPECT_EQ(*events, c.expected);
    }
}

TEST(ReadCursorEvents, ABadLineBeforeTheEndIsAnError)
{
    struct Case {
        const char* name;
        std::string content;
        // A prefix of the message; for broken JSON it stops after the line number, which leaves
        // the wording of the syntax error open.
        const char* expected;
    };
    // The numbers lie just past their ranges: 4294967296 is 2^32 and 256 is one more than 255.
    // Several bad lines are the last in the file yet still fail, because their line feed shows
    // they were not cut. A good line after a bad one does not rescue the read either.
    const Case cases[] = {
        {"cut line followed by another", "{\"t\":1,\"x\n" + first, "serialization error: line 1: "},
        {"blank line", first + "\n" + second, "serialization error: line 2: "},
        {"time beyond 32 bits", first + "{\"t\":4294967296,\"x\":0,\"y\":0,\"b\":0,\"c\":\"arrow\"}\n",
            "serialization error: line 2: `t` is not an integer from 0 to 4294967295"},
        {"negative time", "{\"t\":-1,\"x\":0,\"y\":0,\"b\":0,\"c\":\"arrow\"}\n",
            "serialization error: line 1: `t` is not an integer from 0 to 4294967295"},
        {"button out of range", "{\"t\":1,\"x\":0,\"y\":0,\"b\":256,\"c\":\"arrow\"}\n",
            "serialization error: line 1: `b` is not an integer from 0 to 255"},
        {"button as a boolean", "{\"t\":1,\"x\":0,\"y\":0,\"b\":true,\"c\":\"arrow\"}\n",
            "serialization error: line 1: `b` is not an integer from 0 to 255"},
        {"unknown kind", "{\"t\":1,\"x\":0,\"y\":0,\"b\":0,\"c\":\"hand\"}\n" + first,
            "serialization error: line 1: unknown cursor kind `hand`"},
        {"missing y", "{\"t\":1,\"x\":0,\"b\":0,\"c\":\"arrow\"}\n", "serialization error: line 1: missing field `y`"},
        {"x as text", "{\"t\":1,\"x\":\"0\",\"y\":0,\"b\":0,\"c\":\"arrow\"}\n",
            "serialization error: line 1: `x` is not a number"},
        {"an array", "[1,0,0,0,\"arrow\"]\n", "serialization error: line 1: not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        write_content(folder / cursor_file_name, c.content);
        auto events = read_cursor_events(folder / cursor_file_name);
        ASSERT_FALSE(events);
        EXPECT_TRUE(events.error().display().starts_with(c.expected)) << events.error().display();
    }
}

TEST(ReadKeyPresses, WholeLinesAndACutLastLine)
{
    ScratchFolder folder;
    // Three whole lines, then a fourth that breaks off inside its text and must vanish without an
    // error.
    write_content(folder / keys_file_name,
        "{\"k\":\"⇧⌘S\",\"t\":5120}\n{\"k\":\"\",\"t\":5230}\n{\"k\":\"⌘\\\"\",\"t\":6000}\n{\"k\":\"⌘");
    auto presses = read_key_presses(folder / keys_file_name);
    ASSERT_TRUE(presses) << presses.error().display();
    // The press with empty text is kept as a record, and \" comes back as a plain quote. The outer
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(*presses, (std::vector<KeyPress>{{"⇧⌘S", 5120}, {"", 5230}, {"⌘\"", 6000}}));

    write_content(folder / keys_file_name, "{\"k\":5,\"t\":1}\n");
    auto bad = read_key_presses(folder / keys_file_name);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "serialization error: line 1: `k` is not a string");
}

TEST(ReadTelemetry, AMissingFileIsAnIoError)
{
    // Nothing is written to the folder. Unlike an empty file, which reads as no events, an absent
    // one must be reported as an error.
    ScratchFolder folder;
    auto events = read_cursor_events(folder / cursor_file_name);
    ASSERT_FALSE(events);
    EXPECT_EQ(events.error().kind(), pellix_core::ErrorKind::Io);
    auto presses = read_key_presses(folder / keys_file_name);
    ASSERT_FALSE(presses);
    EXPECT_EQ(presses.error().kind(), pellix_core::ErrorKind::Io);
}

} // namespace
} // namespace pellix_capture::telemetry
