#include <array>
#include <charconv>
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/time/utc_time.hpp"

namespace {

using pellix_core::time::UtcTime;

constexpr std::int64_t march_first_2025 = 1'740'821'405; // 2025-03-01T09:30:05Z
constexpr std::int64_t first_second_of_year_0 = -62'167'219'200;
constexpr std::int64_t last_second_of_year_9999 = 253'402'300'799;

UtcTime at(std::int64_t seconds, std::uint32_t nanoseconds = 0)
{
    return UtcTime::from_unix(seconds, nanoseconds);
}

// The canonical text of what the parser read, or its error; no error text looks like a time.
std::string outcome(std::string_view text)
{
    const auto parsed = UtcTime::parse_rfc3339(text);
    if (!parsed) {
        return parsed.error();
    }
    return parsed->to_rfc3339();
}

void append_padded(std::string& out, long value, std::size_t width)
{
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const auto length = static_cast<std::size_t>(end - digits.data());
    if (length < width) {
        out.append(width - length, '0');
    }
    out.append(digits.data(), end);
}

// Built from gmtime_r's fields, a calendar that shares no code with UtcTime.
std::string c_library_text(std::int64_t seconds)
{
    const std::time_t time = seconds;
    std::tm fields{};
    gmtime_r(&time, &fields);
    std::string text;
    append_padded(text, fields.tm_year + 1900L, 4);
    text += '-';
    append_padded(text, fields.tm_mon + 1, 2);
    text += '-';
    append_padded(text, fields.tm_mday, 2);
    text += 'T';
    append_padded(text, fields.tm_hour, 2);
    text += ':';
    append_padded(text, fields.tm_min, 2);
    text += ':';
    append_padded(text, fields.tm_sec, 2);
    text += 'Z';
    return text;
}

TEST(UtcTimeFormat, WritesTheShortestExactFraction)
{
    struct Case {
        std::string_view name;
        UtcTime input;
        std::string_view expected;
    };
    const Case cases[] = {
        {"the default is the epoch", UtcTime{}, "1970-01-01T00:00:00Z"},
        {"whole seconds", at(march_first_2025), "2025-03-01T09:30:05Z"},
        {"whole milliseconds", at(march_first_2025, 120'000'000), "2025-03-01T09:30:05.120Z"},
        {"whole microseconds", at(march_first_2025, 123'456'000), "2025-03-01T09:30:05.123456Z"},
        {"one microsecond", at(march_first_2025, 1'000), "2025-03-01T09:30:05.000001Z"},
        {"one nanosecond", at(march_first_2025, 1), "2025-03-01T09:30:05.000000001Z"},
        {"nanoseconds carry into the seconds", at(march_first_2025, 2'250'000'000), "2025-03-01T09:30:07.250Z"},
        {"before 1970", at(-1, 500'000'000), "1969-12-31T23:59:59.500Z"},
        {"year 0", at(first_second_of_year_0), "0000-01-01T00:00:00Z"},
        {"year 9999", at(last_second_of_year_9999, 999'999'999), "9999-12-31T23:59:59.999999999Z"},
        {"after year 9999", at(last_second_of_year_9999 + 1), "10000-01-01T00:00:00Z"},
        {"before year 0", at(first_second_of_year_0 - 1), "-0001-12-31T23:59:59Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.input.to_rfc3339(), c.expected);
    }
}

TEST(UtcTimeFormat, OffsetSuffixIsTheZeroOffset)
{
    EXPECT_EQ(at(march_first_2025).to_rfc3339(UtcTime::Suffix::Offset), "2025-03-01T09:30:05+00:00");
    EXPECT_EQ(at(march_first_2025, 500'000'000).to_rfc3339(UtcTime::Suffix::Offset), "2025-03-01T09:30:05.500+00:00");
}

TEST(UtcTimeFormat, AgreesWithTheCLibraryCalendarFromYear0To9999)
{
    // Not a whole number of days, so the time of day varies as well as the date.
    constexpr std::int64_t step = 1'999'993;
    for (std::int64_t seconds = first_second_of_year_0; seconds <= last_second_of_year_9999; seconds += step) {
        ASSERT_EQ(at(seconds).to_rfc3339(), c_library_text(seconds)) << "at " << seconds;
    }
    EXPECT_EQ(at(last_second_of_year_9999).to_rfc3339(), c_library_text(last_second_of_year_9999));
}

TEST(UtcTimeFormat, TextOrderIsTimeOrderForEqualFractionLengths)
{
    const std::vector<UtcTime> ascending = {
        at(first_second_of_year_0, 5'000'000),
        at(-30'610'224'001, 999'000'000), // 0999-12-31T23:59:59.999Z
        at(-30'610'224'000, 1'000'000), // 1000-01-01T00:00:00.001Z
        at(-1, 999'000'000),
        at(0, 1'000'000),
        at(march_first_2025, 120'000'000),
        at(march_first_2025, 121'000'000),
        at(march_first_2025 + 1, 1'000'000),
        at(last_second_of_year_9999, 999'000'000),
    };
    for (const UtcTime::Suffix suffix : {UtcTime::Suffix::Z, UtcTime::Suffix::Offset}) {
        for (std::size_t index = 1; index < ascending.size(); ++index) {
            SCOPED_TRACE(ascending[index].to_rfc3339(suffix));
            EXPECT_LT(ascending[index - 1], ascending[index]);
            EXPECT_LT(ascending[index - 1].to_rfc3339(suffix), ascending[index].to_rfc3339(suffix));
        }
    }
}

TEST(UtcTimeParse, ReadsRfc3339AndRejectsEverythingElse)
{
    struct Case {
        std::string_view name;
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        {"UTC", "2025-03-01T09:30:05Z", "2025-03-01T09:30:05Z"},
        {"lower-case z", "2025-03-01T09:30:05z", "2025-03-01T09:30:05Z"},
        {"lower-case t", "2025-03-01t09:30:05Z", "2025-03-01T09:30:05Z"},
        {"blank separator", "2025-03-01 09:30:05Z", "2025-03-01T09:30:05Z"},
        {"offset east", "2025-03-01T11:30:05.5+02:00", "2025-03-01T09:30:05.500Z"},
        {"offset west in minutes", "2025-03-01T09:00:05-00:30", "2025-03-01T09:30:05Z"},
        {"negative zero offset", "2025-03-01T09:30:05-00:00", "2025-03-01T09:30:05Z"},
        {"offset carries into the next year", "2024-12-31T23:30:00-01:00", "2025-01-01T00:30:00Z"},
        {"offset carries back over a month", "2025-03-01T00:15:00+01:00", "2025-02-28T23:15:00Z"},
        {"offset carries back onto a leap day", "2024-03-01T00:15:00+01:00", "2024-02-29T23:15:00Z"},
        {"leap day in a leap year", "2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
        {"leap day in 2000", "2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z"},
        {"leap day in year 0", "0000-02-29T00:00:00Z", "0000-02-29T00:00:00Z"},
        {"first instant of year 0", "0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
        {"last instant of year 9999", "9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
        {"west offset up to the last minute of 9999", "9999-12-31T23:00:00-00:59", "9999-12-31T23:59:00Z"},
        {"zero fraction", "2025-03-01T09:30:05.000Z", "2025-03-01T09:30:05Z"},
        {"six fraction digits", "2025-03-01T09:30:05.123456Z", "2025-03-01T09:30:05.123456Z"},
        {"nine fraction digits", "2025-03-01T09:30:05.000000001Z", "2025-03-01T09:30:05.000000001Z"},
        {"tenth digit is dropped", "2025-03-01T09:30:05.1234567899Z", "2025-03-01T09:30:05.123456789Z"},
        {"dropped digits do not round", "2025-03-01T09:30:05.99999999999999Z", "2025-03-01T09:30:05.999999999Z"},

        {"empty", "", "premature end of input"},
        {"date only", "2025-03-01", "premature end of input"},
        {"no offset", "2025-03-01T09:30:05", "premature end of input"},
        {"offset without minutes", "2025-03-01T09:30:05+02", "premature end of input"},
        {"point without digits at the end", "2025-03-01T09:30:05.", "premature end of input"},
        {"point without digits", "2025-03-01T09:30:05.Z", "input contains invalid characters"},
        {"leading blank", " 2025-03-01T09:30:05Z", "input contains invalid characters"},
        {"two-digit year", "25-03-01T09:30:05Z", "input contains invalid characters"},
        {"one-digit month", "2025-3-01T09:30:05Z", "input contains invalid characters"},
        {"underscore separator", "2025-03-01_09:30:05Z", "input contains invalid characters"},
        {"two blanks as separator", "2025-03-01  09:30:05Z", "input contains invalid characters"},
        {"blank before the offset", "2025-03-01T09:30:05 Z", "input contains invalid characters"},
        {"offset without colon", "2025-03-01T09:30:05+0200", "input contains invalid characters"},
        {"offset by name", "2025-03-01T09:30:05UTC", "input contains invalid characters"},
        {"trailing blank", "2025-03-01T09:30:05Z ", "trailing input"},
        {"two offsets", "2025-03-01T09:30:05+02:00Z", "trailing input"},
        {"month 0", "2025-00-01T09:30:05Z", "input is out of range"},
        {"month 13", "2025-13-01T09:30:05Z", "input is out of range"},
        {"day 0", "2025-03-00T09:30:05Z", "input is out of range"},
        {"April 31", "2025-04-31T09:30:05Z", "input is out of range"},
        {"February 30", "2024-02-30T09:30:05Z", "input is out of range"},
        {"leap day in a common year", "2023-02-29T00:00:00Z", "input is out of range"},
        {"leap day in 1900", "1900-02-29T00:00:00Z", "input is out of range"},
        {"hour 24", "2025-03-01T24:00:00Z", "input is out of range"},
        {"minute 60", "2025-03-01T09:60:05Z", "input is out of range"},
        {"leap second", "2016-12-31T23:59:60Z", "input is out of range"},
        {"offset hour 24", "2025-03-01T09:30:05+24:00", "input is out of range"},
        {"offset minute 60", "2025-03-01T09:30:05+02:60", "input is out of range"},
        {"a range fault is named before the text breaks off", "2025-13", "input is out of range"},
        {"offset reaches before year 0", "0000-01-01T00:00:00+00:01", "input is out of range"},
        {"offset reaches past year 9999", "9999-12-31T23:59:59-00:01", "input is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.input), c.expected);
    }
}

TEST(UtcTimeParse, ReadsBackEveryFormattedTime)
{
    constexpr std::array<std::uint32_t, 5> fractions{0, 120'000'000, 123'456'000, 1, 999'999'999};
    constexpr std::int64_t step = 10'000'019;
    std::size_t count = 0;
    for (std::int64_t seconds = first_second_of_year_0; seconds <= last_second_of_year_9999; seconds += step) {
        const UtcTime time = at(seconds, fractions[count++ % fractions.size()]);
        for (const UtcTime::Suffix suffix : {UtcTime::Suffix::Z, UtcTime::Suffix::Offset}) {
            const auto parsed = UtcTime::parse_rfc3339(time.to_rfc3339(suffix));
            ASSERT_TRUE(parsed.has_value()) << time.to_rfc3339(suffix) << ": " << parsed.error();
            ASSERT_EQ(*parsed, time) << time.to_rfc3339(suffix);
        }
    }
}

TEST(UtcTimeSystemClock, ConvertsBothWays)
{
    using std::chrono::nanoseconds;
    using std::chrono::system_clock;
    struct Case {
        std::string_view name;
        system_clock::time_point input;
        std::int64_t expected_seconds;
        std::uint32_t expected_nanoseconds;
    };
    const Case cases[] = {
        {"epoch", system_clock::time_point{}, 0, 0},
        {"with a fraction", system_clock::time_point(nanoseconds(1'740'821'405'123'456'789)), march_first_2025,
            123'456'789},
        {"just before the epoch", system_clock::time_point(nanoseconds(-1)), -1, 999'999'999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UtcTime time = UtcTime::from_system(c.input);
        EXPECT_EQ(time.unix_seconds(), c.expected_seconds);
        EXPECT_EQ(time.nanoseconds(), c.expected_nanoseconds);
        EXPECT_EQ(time.to_system(), c.input);
    }
}

TEST(UtcTimeSystemClock, SaturatesBeyondTheClocksSpan)
{
    using std::chrono::system_clock;
    EXPECT_EQ(at(last_second_of_year_9999).to_system(), system_clock::time_point::max());
    EXPECT_EQ(at(first_second_of_year_0).to_system(), system_clock::time_point::min());
    const system_clock::time_point latest = system_clock::time_point::max();
    EXPECT_EQ(UtcTime::from_system(latest).to_system(), latest);
    const UtcTime last_second = at(UtcTime::from_system(latest).unix_seconds(), 999'999'999);
    EXPECT_EQ(last_second.to_system(), latest);
}

TEST(UtcTimeSystemClock, NowReadsTheRealTimeClock)
{
    const UtcTime before = UtcTime::from_system(std::chrono::system_clock::now());
    const UtcTime now = UtcTime::now();
    const UtcTime after = UtcTime::from_system(std::chrono::system_clock::now());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

} // namespace

namespace pellix_core::time {
namespace {

// The library orders its rows by the stored text, so the database form must sort as the times do,
// even within one second and across fraction lengths.
TEST(UtcTimeFormat, DatabaseFormSortsAsTextInTimeOrder)
{
    const std::int64_t second = 1'740'821'405;
    const std::vector<UtcTime> ascending = {
        UtcTime::from_unix(second - 1, 999'999'999),
        UtcTime::from_unix(second, 0),
        UtcTime::from_unix(second, 1),
        UtcTime::from_unix(second, 1'000),
        UtcTime::from_unix(second, 500'000'000),
        UtcTime::from_unix(second, 500'000'001),
        UtcTime::from_unix(second, 500'001'000),
        UtcTime::from_unix(second, 501'000'000),
        UtcTime::from_unix(second + 1, 0),
        UtcTime::from_unix(second + 86'400, 0),
    };
    for (std::size_t at = 1; at < ascending.size(); ++at) {
        std::string earlier = ascending[at - 1].to_rfc3339(UtcTime::Suffix::Offset);
        std::string later = ascending[at].to_rfc3339(UtcTime::Suffix::Offset);
        EXPECT_LT(earlier, later);
    }
}

} // namespace
} // namespace pellix_core::time
