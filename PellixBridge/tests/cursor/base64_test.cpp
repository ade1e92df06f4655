#include "cursor/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellix_bridge::cursor {
namespace {

TEST(Base64, StandardAlphabetWithPaddingAndNoLineBreaks)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    // The test vectors of RFC 4648, then every byte value and a text long enough to be wrapped by
    // encoders that wrap.
    std::string every_byte;
    for (int value = 0; value < 256; ++value)
        every_byte.push_back(static_cast<char>(value));
    const std::vector<Case> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(base64(c.input), c.expected);
    }
    const std::string encoded = base64(every_byte + every_byte);
    EXPECT_EQ(encoded.size(), 684u);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.substr(0, 8), "AAECAwQF");
}

} // namespace
} // namespace pellix_bridge::cursor
