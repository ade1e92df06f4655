/*
 * Tests a 16-byte Uuid in both directions: bytes written as hyphenated lower-case text, and text
 * read back as bytes or refused with a message. Parser cases run through one helper that folds a
 * value or an error into a single string, so one table can hold both outcomes. Random ids come
 * from a second helper, and a third checks the shape of written text wherever it is produced. The
 * tests share only constants, so they can run in any order.
 */
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/id/uuid.hpp"

namespace {

using pellix_core::id::Uuid;

// The same id as sample_text, so the two must change together. Byte 6 is 0x42, which makes it
// version 4.
constexpr Uuid sample{{0x67, 0xe5, 0x50, 0x44, 0x10, 0xb1, 0x42, 0x6f, 0x92, 0x47, 0xbb, 0x68, 0x0e, 0x5f, 0xe0, 0xc8}};
constexpr std::string_view sample_text = "67e55044-10b1-426f-9247-bb680e5fe0c8";
// Stops right after "found " so that a case appends only the character and its position, as in
// "`z` at 3".
constexpr std::string_view invalid_character =
    "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found ";

// The canonical text of what the parser read, or its error; no error text looks like a UUID.
std::string outcome(std::string_view text)
{
    const auto parsed = Uuid::parse(text);
    if (!parsed) {
        return parsed.error();
    }
    return parsed->to_string();
}

// Returns fewer than `count` ids when a draw fails: the failure is recorded and the draw skipped,
// so callers compare against ids.size() rather than the number they asked for.
std::vector<Uuid> random_ids(std::size_t count)
{
    std::vector<Uuid> ids;
    for (std::size_t index = 0; index < count; ++index) {
        const auto id = Uuid::random_v4();
        // The streamed operand is evaluated only when the expectation fails, so error() is not
        // called on an id that was drawn.
        EXPECT_TRUE(id.has_value()) << id.error().message();
        if (id) {
            ids.push_back(*id);
        }
    }
    return ids;
}

// Returns void because ASSERT_EQ needs it; a wrong length leaves this helper only, and the calling
// test goes on.
void expect_canonical_layout(std::string_view text)
{
    ASSERT_EQ(text.size(), 36U) << text;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 8+1+4 = 13, 18 and 23.
        const bool hyphen_place = index == 8 || index == 13 || index == 18 || index == 23;
        const char character = text[index];
        if (hyphen_place) {
            EXPECT_EQ(character, '-') << text << " at " << index;
            continue;
        }
        EXPECT_TRUE((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))
            << text << " at " << index;
    }
}

TEST(UuidText, IsLowerCaseHexInHyphenatedGroups)
{
    struct Case {
        std::string_view name;
        Uuid input;
        std::string_view expected;
    };
    const Case cases[] = {
        {"nil", Uuid{}, "00000000-0000-0000-0000-000000000000"},
        {"mixed bytes", sample, sample_text},
        {"all bits set",
            Uuid{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
            "ffffffff-ffff-ffff-ffff-ffffffffffff"},
        {"byte order", Uuid{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
            "00010203-0405-0607-0809-0a0b0c0d0e0f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.input.to_string(), c.expected);
        expect_canonical_layout(c.input.to_string());
    }
}

TEST(UuidText, WriteToFillsExactly36Characters)
{
    // Four characters more than the text needs: a terminating NUL or any overrun would replace the
    // first '#' at index 36.
    std::string buffer(40, '#');
    sample.write_to(buffer.data());
    EXPECT_EQ(buffer, std::string(sample_text) + "####");
}

TEST(UuidRandom, IsVersion4WithTheRfcVariant)
{
    const std::vector<Uuid> ids = random_ids(2'000);
    std::set<std::string> texts;
    std::set<char> variant_characters;
    for (const Uuid& id : ids) {
        const std::string text = id.to_string();
        SCOPED_TRACE(text);
        expect_canonical_layout(text);
        EXPECT_EQ(id.version(), 4);
        // Index 14 opens the third group and is the high digit of byte 6; index 19 opens the
        // fourth and is the high digit of byte 8. The variant fixes that digit's top two bits to
        // 10, which leaves 8, 9, a and b.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string_view("89ab").find(text[19]), std::string_view::npos);
        variant_characters.insert(text[19]);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), ids.size()) << "ids repeat";
    // Two random bits remain beside the variant's fixed ones; all four combinations must turn up.
    EXPECT_EQ(variant_characters, (std::set<char>{'8', '9', 'a', 'b'}));
}

TEST(UuidRandom, TextOrderIsByteOrderAndReadsBack)
{
    std::vector<Uuid> ids = random_ids(200);
    // Sorts by Uuid's own order, then expects the texts to rise strictly. The two orders can agree
    // because '0' to '9' precede 'a' to 'f' in ASCII and the hyphens stand at the same places in
    // each text.
    std::ranges::sort(ids);
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const std::string text = ids[index].to_string();
        EXPECT_EQ(Uuid::parse(text), ids[index]) << text;
        if (index > 0) {
            EXPECT_LT(ids[index - 1].to_string(), text);
        }
    }
}

TEST(UuidParse, ReadsTheFourFormsAndNamesTheFirstFault)
{
    struct Case {
        std::string_view name;
        // Owns its text, since several rows are built by concatenation and a view of such a
        // temporary would dangle.
        std::string input;
        std::string expected;
    };
    const std::string text(sample_text);
    // Positions count from 1 and include any brace or prefix: the `x` ending the braced id is at 1
    // + 36 = 37, and after the nine characters of `urn:uuid:` at 9 + 36 = 45. Groups count from 0.
    // Characters are judged before layout, so "67z" reports the `z` and not its length, and the
    // group count is judged before group lengths. Text without hyphens is accepted only bare, not
    // in braces or after the prefix.
    const Case cases[] = {
        {"hyphenated", text, text},
        {"upper case", "67E55044-10B1-426F-9247-BB680E5FE0C8", text},
        {"mixed case", "67e55044-10B1-426f-9247-Bb680E5fE0c8", text},
        {"simple", "67e5504410b1426f9247bb680e5fe0c8", text},
        {"simple upper case", "67E5504410B1426F9247BB680E5FE0C8", text},
        {"braced", "{" + text + "}", text},
        {"urn", "urn:uuid:" + text, text},
        {"nil", "00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},

        {"empty", "", "invalid length: expected length 32 for simple format, found 0"},
        {"simple one short", "67e5504410b1426f9247bb680e5fe0c",
            "invalid length: expected length 32 for simple format, found 31"},
        {"simple one long", "67e5504410b1426f9247bb680e5fe0c88",
            "invalid length: expected length 32 for simple format, found 33"},
        {"not hex", "67z55044-10b1-426f-9247-bb680e5fe0c8", std::string(invalid_character) + "`z` at 3"},
        {"characters before layout", "67z", std::string(invalid_character) + "`z` at 3"},
        {"braces count in positions", "{67e55044-10b1-426f-9247-bb680e5fe0cx}",
            std::string(invalid_character) + "`x` at 37"},
        {"prefix counts in positions", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0cx",
            std::string(invalid_character) + "`x` at 45"},
        {"trailing blank", text + " ", std::string(invalid_character) + "` ` at 37"},
        {"unclosed brace", "{" + text, std::string(invalid_character) + "`{` at 1"},
        {"braces inside the urn", "urn:uuid:{" + text + "}", std::string(invalid_character) + "`{` at 10"},
        {"upper-case prefix", "URN:UUID:" + text, std::string(invalid_character) + "`U` at 1"},
        {"non-ASCII byte", "\xc3\xa9" + text.substr(2), std::string(invalid_character) + "`\\xc3` at 1"},
        {"three groups", "67e55044-10b1-426f9247bb680e5fe0c8", "invalid group count: expected 5, found 3"},
        {"six groups", "67e55044-10b1-426f-9247-bb68-0e5fe0c8", "invalid group count: expected 5, found 6"},
        {"braced simple", "{67e5504410b1426f9247bb680e5fe0c8}", "invalid group count: expected 5, found 1"},
        {"urn simple", "urn:uuid:67e5504410b1426f9247bb680e5fe0c8", "invalid group count: expected 5, found 1"},
        {"first group short", "67e5504-410b1-426f-9247-bb680e5fe0c8",
            "invalid group length in group 0: expected 8, found 7"},
        {"middle group long", "67e55044-10b1-426f9-247-bb680e5fe0c8",
            "invalid group length in group 2: expected 4, found 5"},
        {"last group short", "67e55044-10b1-426f-9247-bb680e5fe0c",
            "invalid group length in group 4: expected 12, found 11"},
        {"empty group", "67e55044--10b1426f-9247-bb680e5fe0c8", "invalid group length in group 1: expected 4, found 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.input), c.expected);
    }
}

TEST(UuidParse, ReadsTheBytesInTextOrder)
{
    const auto parsed = Uuid::parse("00010203-0405-0607-0809-0a0b0c0d0e0f");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // Sixteen different values, so a reader that swapped bytes within a group would be caught.
    EXPECT_EQ(parsed->bytes(), (std::array<std::uint8_t, 16>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(UuidParse, VersionIsTheHighNibbleOfByte6)
{
    struct Case {
        std::string_view name;
        std::string_view input;
        int expected;
    };
    // In the version 7 row the third group is 7cc3, so byte 6 is 0x7c and its high nibble 7. The
    // nil and all-ones rows show that parsing accepts any version nibble, 0 and 15 included.
    const Case cases[] = {
        {"nil", "00000000-0000-0000-0000-000000000000", 0},
        {"version 4", sample_text, 4},
        {"version 7", "017f22e2-79b0-7cc3-98c4-dc0c0c07398f", 7},
        {"all bits set", "ffffffff-ffff-ffff-ffff-ffffffffffff", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = Uuid::parse(c.input);
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(parsed->version(), c.expected);
    }
}

} // namespace
