#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "pellix_core/json/number_format.hpp"
#include "pellix_core/json/parse.hpp"

namespace pellix_core::json {
namespace {

template <class Float>
std::string formatted(Float value)
{
    char text[max_float_text];
    return std::string(text, format_float(value, text));
}

// The significant digits of a number's text, without sign, point, exponent or the zeros around them.
std::string significant_digits(std::string_view text)
{
    std::string digits;
    for (char c : text.substr(0, text.find_first_of("eE"))) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return "0";
    digits.erase(0, first);
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

// The fewest digits that read back to `value`, as the standard library finds them.
template <class Float>
std::string shortest_digits(Float value)
{
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    return significant_digits(std::string_view(text, end - text));
}

template <class Float>
auto bits_of(Float value)
{
    using Bits = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;
    return std::bit_cast<Bits>(value);
}

// Checks everything the text of one finite value must satisfy.
template <class Float>
void expect_well_formed(Float value)
{
    std::string text = formatted(value);
    ASSERT_LT(text.size(), max_float_text) << text;

    Float reread = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), reread);
    ASSERT_EQ(error, std::errc()) << text;
    ASSERT_EQ(end, text.data() + text.size()) << text;
    // Bit for bit, so that the sign of zero counts.
    EXPECT_EQ(bits_of(reread), bits_of(value)) << text;

    EXPECT_EQ(significant_digits(text), shortest_digits(value)) << text;

    // Plain notation exactly from 1e-5 up to below 1e16, judged on the digits written.
    double written = 0;
    std::from_chars(text.data(), text.data() + text.size(), written);
    double magnitude = std::abs(written);
    bool plain = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);
    EXPECT_EQ(text.find('e') == std::string::npos, plain) << text;

    // Every text reads as a float, never as an integer.
    auto node = parse(text);
    ASSERT_TRUE(node) << text << ": " << node.error().message();
    ASSERT_EQ(node->kind(), Node::Kind::Float) << text;
    EXPECT_EQ(static_cast<Float>(*node->as_float()), value) << text;
}

struct DoubleCase {
    const char* name;
    double value;
    const char* expected;
};

TEST(FormatFloat, LaysOutDoublesInTheirNotation)
{
    const DoubleCase cases[] = {
        // whole values keep ".0"
        {"two", 2.0, "2.0"},
        {"ninety", 90.0, "90.0"},
        {"zero", 0.0, "0.0"},
        {"negative zero", -0.0, "-0.0"},
        {"negative whole", -1080.0, "-1080.0"},
        {"whole with trailing zeros", 1000000000000000.0, "1000000000000000.0"},
        {"largest plain whole", 9999999999999998.0, "9999999999999998.0"},
        // plain fractions, down to 1e-5
        {"one tenth", 0.1, "0.1"},
        {"sum of tenths", 0.1 + 0.2, "0.30000000000000004"},
        {"one third", 1.0 / 3.0, "0.3333333333333333"},
        {"mixed", 123.456, "123.456"},
        {"sixteen digits", 1234567890123456.7, "1234567890123456.8"},
        {"smallest plain", 1e-5, "0.00001"},
        {"smallest plain with digits", 1.2345e-5, "0.000012345"},
        {"negative plain", -0.0001, "-0.0001"},
        // an exponent from 1e16 up
        {"ten to the sixteen", 1e16, "1e16"},
        {"just over", 1.5e16, "1.5e16"},
        {"twenty digits", 12345678901234567890.0, "1.2345678901234567e19"},
        {"ten to the hundred", 1e100, "1e100"},
        {"largest", std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {"most negative", std::numeric_limits<double>::lowest(), "-1.7976931348623157e308"},
        // an exponent below 1e-5
        {"just under", 9e-6, "9e-6"},
        {"digits just under", 9.99e-6, "9.99e-6"},
        {"below", 1.5e-7, "1.5e-7"},
        {"negative below", -1.5e-7, "-1.5e-7"},
        {"two-digit exponent", 1e-10, "1e-10"},
        {"smallest normal", std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatted(c.value), c.expected);
    }
}

TEST(FormatFloat, TheNotationChangesAtTheNeighboursOfItsBounds)
{
    // The bounds apply to the shortest digits, so the neighbour below 1e-5 already takes an exponent.
    EXPECT_EQ(formatted(std::nextafter(1e-5, 0.0)), "9.999999999999999e-6");
    EXPECT_EQ(formatted(std::nextafter(1e-5, 1.0)), "0.000010000000000000003");
    EXPECT_EQ(formatted(std::nextafter(1e16, 0.0)), "9999999999999998.0");
    EXPECT_EQ(formatted(std::nextafter(1e16, 1e17)), "1.0000000000000002e16");
}

TEST(FormatFloat, AFloatPrintsItsOwnShortestDigits)
{
    struct Case {
        const char* name;
        float value;
        const char* expected;
    };
    const Case cases[] = {
        // not the digits of the double it widens to
        {"seven hundredths", 0.07f, "0.07"},
        {"one tenth", 0.1f, "0.1"},
        {"three tenths", 0.3f, "0.3"},
        {"smallest plain", 1e-5f, "0.00001"},
        // whole values keep ".0"
        {"two to the twenty-four", 16777216.0f, "16777216.0"},
        {"ten to the ten", 1e10f, "10000000000.0"},
        {"negative zero", -0.0f, "-0.0"},
        {"half", 2.5f, "2.5"},
        // an exponent outside the plain range
        {"ten to the sixteen", 1e16f, "1e16"},
        {"largest", std::numeric_limits<float>::max(), "3.4028235e38"},
        {"smallest normal", std::numeric_limits<float>::min(), "1.1754944e-38"},
        {"smallest subnormal", std::numeric_limits<float>::denorm_min(), "1e-45"},
        {"below", 1.5e-7f, "1.5e-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatted(c.value), c.expected);
    }
}

TEST(FormatFloat, RandomDoublesReadBackExactlyFromTheirShortestText)
{
    std::mt19937_64 random(20250301);
    // Uniform bit patterns cover every binary exponent; the decimal draw crowds the notation bounds.
    std::uniform_int_distribution<int> decimal_exponent(-8, 19);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    for (int round = 0; round < 100'000; ++round) {
        double from_bits = std::bit_cast<double>(random());
        if (std::isfinite(from_bits))
            expect_well_formed(from_bits);
        double from_decimal = mantissa(random) * std::pow(10.0, decimal_exponent(random));
        expect_well_formed(round % 2 ? from_decimal : -from_decimal);
        if (testing::Test::HasFailure())
            return;
    }
}

// Figures rounded to ten-thousandths take their own path; it must give the same shortest text
// on both sides of its bounds and for the values next to a whole number of ten-thousandths.
TEST(FormatFloat, WholeTenThousandthsReadBackExactlyFromTheirShortestText)
{
    const double doubles[] = {0.0001, -0.0001, 0.00005, 0.5, 0.4321, -0.9999, 1.0, 17.25, 999999999.9999,
        -999999999.9999, 1e9, 1e9 + 0.5, 1234567890.1234, std::nextafter(0.4321, 1.0), std::nextafter(0.5, 0.0)};
    for (double value : doubles)
        expect_well_formed(value);
    EXPECT_EQ(formatted(999999999.9999), "999999999.9999");
    EXPECT_EQ(formatted(-17.25), "-17.25");
    EXPECT_EQ(formatted(0.0010), "0.001");
    EXPECT_EQ(formatted(std::nextafter(0.5, 1.0)), "0.5000000000000001");
    const float floats[] = {0.0001f, 0.4321f, 255.9999f, -255.9999f, 256.0f, 256.0001f, 1000.5f,
        std::nextafter(0.4321f, 1.0f)};
    for (float value : floats)
        expect_well_formed(value);

    std::mt19937_64 random(20250303);
    std::uniform_int_distribution<int> digits(1, 14);
    for (int round = 0; round < 100'000; ++round) {
        const auto scaled = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(std::pow(10.0, digits(random))));
        const double value = static_cast<double>(round % 2 ? scaled : -scaled) / 10000;
        expect_well_formed(value);
        expect_well_formed(static_cast<float>(value));
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(FormatFloat, RandomFloatsReadBackExactlyFromTheirShortestText)
{
    std::mt19937 random(20250302);
    for (int round = 0; round < 200'000; ++round) {
        float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(value))
            expect_well_formed(value);
        if (testing::Test::HasFailure())
            return;
    }
}

} // namespace
} // namespace pellix_core::json
