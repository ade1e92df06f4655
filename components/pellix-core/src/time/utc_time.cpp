/*
 * Converts between RFC 3339 text, system clock points and a UTC instant held as Unix seconds plus
 * nanoseconds. Parsing runs one Reader through date, separator, time, fraction and offset in that
 * order, and the first failure ends it. The fields then become a day count, and the offset is
 * subtracted to reach UTC. Writing goes the other way: seconds are split into a day and a second
 * of the day, and each write function returns the position where the next one starts. The
 * nanosecond part stays below one second, because from_unix carries any excess into the seconds.
 */
#include "pellix_core/time/utc_time.hpp"

#include <array>
#include <charconv>
#include <ctime>
#include <optional>

namespace pellix_core::time {

namespace {

constexpr std::int64_t seconds_per_day = 86'400;
constexpr std::uint32_t nanoseconds_per_second = 1'000'000'000;

struct CivilDate {
    std::int64_t year;
    unsigned month; // 1 to 12
    unsigned day; // 1 to 31
};

// Howard Hinnant's days_from_civil: counts in 400-year eras starting on 1 March, so that the leap
// day is the last day of the counted year and needs no special case.
constexpr std::int64_t days_from_civil(CivilDate date)
{
    // January and February count as months 10 and 11 of the year before, which puts 29 February at
    // the end.
    const std::int64_t year = date.month <= 2 ? date.year - 1 : date.year;
    // Subtracting 399 first makes the division round down for negative years. January of year 0
    // counts as year -1, which gives era -1 and year 399 of that era.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t month_from_march = date.month > 2 ? date.month - 3 : date.month + 9;
    // The fraction 153/5 reproduces the 31 and 30 day pattern from March on: April starts at day
    // 31, May at 61 and January at 306.
    const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + date.day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era has 146,097 days, and 719,468 moves day 0 to 1970-01-01. That date gives era 4, year
    // 369 and day of era 135,080; 584,388 + 135,080 - 719,468 is 0.
    return era * 146'097 + day_of_era - 719'468;
}

// Howard Hinnant's civil_from_days, the inverse of days_from_civil.
constexpr CivilDate civil_from_days(std::int64_t days)
{
    const std::int64_t shifted = days + 719'468;
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146'096) / 146'097;
    const std::int64_t day_of_era = shifted - era * 146'097;
    // Takes out the leap days before dividing by 365. On the last day of an era, 146,096 - 100 + 4
    // - 1 is 145,999, which gives year 399; without the correction it would be 400.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Inverts the month formula above: day 30 gives 152 / 153, still March, and day 31 gives 157 /
    // 153, April.
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    // The counted year starts in March, so its January and February belong to the next calendar
    // year.
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

constexpr bool is_leap_year(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month is one already checked to be 1 to 12.
constexpr unsigned days_in_month(std::int64_t year, int month)
{
    constexpr std::array<unsigned, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) {
        return 29;
    }
    return lengths[static_cast<std::size_t>(month - 1)];
}

// Both limits are instants in UTC, from the first second of year 0 to the last second of year
// 9999, and parse applies them after the offset.
constexpr std::int64_t earliest_seconds = days_from_civil({0, 1, 1}) * seconds_per_day;
constexpr std::int64_t latest_seconds = days_from_civil({9999, 12, 31}) * seconds_per_day + seconds_per_day - 1;

// Rounds towards negative infinity, so that times before 1970 still get a time of day of 0 or more.
constexpr std::int64_t floor_divide(std::int64_t dividend, std::int64_t divisor)
{
    // Built-in division truncates, so -1 / 86,400 is 0 with a remainder; the correction makes it
    // -1. An exact -86,400 / 86,400 is left at -1.
    const std::int64_t quotient = dividend / divisor;
    const bool inexact_and_negative = dividend % divisor != 0 && (dividend < 0) != (divisor < 0);
    return inexact_and_negative ? quotient - 1 : quotient;
}

enum class ParseFailure { InvalidCharacters, PrematureEnd, TrailingInput, OutOfRange };

std::string failure_text(ParseFailure failure)
{
    switch (failure) {
    case ParseFailure::InvalidCharacters:
        return "input contains invalid characters";
    case ParseFailure::PrematureEnd:
        return "premature end of input";
    case ParseFailure::TrailingInput:
        return "trailing input";
    case ParseFailure::OutOfRange:
        return "input is out of range";
    }
    return "input is out of range";
}

constexpr bool is_digit(char character)
{
    return character >= '0' && character <= '9';
}

// A forward-only cursor over text it does not own, so the text must outlive it. A read that meets
// a wrong character or the end stops there without consuming it.
class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    bool at_end() const { return m_position == m_text.size(); }

    std::optional<char> peek() const
    {
        if (at_end()) {
            return std::nullopt;
        }
        return m_text[m_position];
    }

    bool next_is_digit() const { return !at_end() && is_digit(m_text[m_position]); }

    // Has no bounds check: call it only after seeing a character. Past the end, at_end would
    // compare unequal and later reads would leave the text.
    void advance() { ++m_position; }

    // Takes exactly the given number of digits, without sign or spaces. The largest count used
    // here is 4, so the value cannot overflow an int.
    std::expected<int, ParseFailure> digits(int count)
    {
        int value = 0;
        for (int index = 0; index < count; ++index) {
            const std::optional<char> character = peek();
            if (!character) {
                return std::unexpected(ParseFailure::PrematureEnd);
            }
            if (!is_digit(*character)) {
                return std::unexpected(ParseFailure::InvalidCharacters);
            }
            value = value * 10 + (*character - '0');
            advance();
        }
        return value;
    }

    // Checked as soon as it is read, so that an impossible field is named even when the text
    // breaks off after it.
    std::expected<int, ParseFailure> field(int count, int minimum, int maximum)
    {
        const std::expected<int, ParseFailure> value = digits(count);
        if (!value) {
            return value;
        }
        if (*value < minimum || *value > maximum) {
            return std::unexpected(ParseFailure::OutOfRange);
        }
        return value;
    }

    std::expected<char, ParseFailure> one_of(std::string_view accepted)
    {
        const std::optional<char> character = peek();
        if (!character) {
            return std::unexpected(ParseFailure::PrematureEnd);
        }
        if (accepted.find(*character) == std::string_view::npos) {
            return std::unexpected(ParseFailure::InvalidCharacters);
        }
        advance();
        return *character;
    }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
};

std::expected<CivilDate, ParseFailure> read_date(Reader& reader)
{
    const auto year = reader.digits(4);
    if (!year) {
        return std::unexpected(year.error());
    }
    if (const auto dash = reader.one_of("-"); !dash) {
        return std::unexpected(dash.error());
    }
    const auto month = reader.field(2, 1, 12);
    if (!month) {
        return std::unexpected(month.error());
    }
    if (const auto dash = reader.one_of("-"); !dash) {
        return std::unexpected(dash.error());
    }
    // The year and month must be read first, since they set the upper limit: 2023-02-29 is out of
    // range while 2024-02-29 passes. The month has already been checked, which days_in_month needs
    // for its array index.
    const auto day = reader.field(2, 1, static_cast<int>(days_in_month(*year, *month)));
    if (!day) {
        return std::unexpected(day.error());
    }
    return CivilDate{*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)};
}

// Seconds since midnight.
std::expected<std::int64_t, ParseFailure> read_time_of_day(Reader& reader)
{
    const auto hour = reader.field(2, 0, 23);
    if (!hour) {
        return std::unexpected(hour.error());
    }
    if (const auto colon = reader.one_of(":"); !colon) {
        return std::unexpected(colon.error());
    }
    const auto minute = reader.field(2, 0, 59);
    if (!minute) {
        return std::unexpected(minute.error());
    }
    if (const auto colon = reader.one_of(":"); !colon) {
        return std::unexpected(colon.error());
    }
    // The limit is 59, so a leap second written as 23:59:60 is reported as out of range.
    const auto second = reader.field(2, 0, 59);
    if (!second) {
        return std::unexpected(second.error());
    }
    return std::int64_t{*hour} * 3'600 + *minute * 60 + *second;
}

// Nanoseconds; digits past the ninth still have to be digits but no longer count.
std::expected<std::uint32_t, ParseFailure> read_fraction(Reader& reader)
{
    // At the end of the text peek is empty, which also differs from '.', so a missing fraction
    // counts as 0 and read_offset reports the early end.
    if (reader.peek() != '.') {
        return 0U;
    }
    reader.advance();
    if (reader.at_end()) {
        return std::unexpected(ParseFailure::PrematureEnd);
    }
    if (!reader.next_is_digit()) {
        return std::unexpected(ParseFailure::InvalidCharacters);
    }
    std::uint32_t value = 0;
    int counted = 0;
    // Stopping at nine digits cuts rather than rounds, and keeps the value at or below
    // 999,999,999, which fits 32 bits.
    for (; reader.next_is_digit(); reader.advance()) {
        if (counted < 9) {
            value = value * 10 + static_cast<std::uint32_t>(*reader.peek() - '0');
            ++counted;
        }
    }
    // Scales short fractions up to nanoseconds: ".5" leaves the value 5 with one digit counted,
    // and eight more multiplications make it 500,000,000.
    for (; counted < 9; ++counted) {
        value *= 10;
    }
    return value;
}

// Seconds east of UTC.
std::expected<std::int64_t, ParseFailure> read_offset(Reader& reader)
{
    // The offset is mandatory; text that stops after the time fails here with PrematureEnd.
    const auto sign = reader.one_of("Zz+-");
    if (!sign) {
        return std::unexpected(sign.error());
    }
    if (*sign == 'Z' || *sign == 'z') {
        return 0;
    }
    const auto hours = reader.field(2, 0, 23);
    if (!hours) {
        return std::unexpected(hours.error());
    }
    if (const auto colon = reader.one_of(":"); !colon) {
        return std::unexpected(colon.error());
    }
    const auto minutes = reader.field(2, 0, 59);
    if (!minutes) {
        return std::unexpected(minutes.error());
    }
    const std::int64_t magnitude = std::int64_t{*hours} * 3'600 + *minutes * 60;
    return *sign == '-' ? -magnitude : magnitude;
}

std::expected<UtcTime, ParseFailure> parse(std::string_view text)
{
    Reader reader(text);
    const auto date = read_date(reader);
    if (!date) {
        return std::unexpected(date.error());
    }
    if (const auto separator = reader.one_of("Tt "); !separator) {
        return std::unexpected(separator.error());
    }
    const auto time_of_day = read_time_of_day(reader);
    if (!time_of_day) {
        return std::unexpected(time_of_day.error());
    }
    const auto fraction = read_fraction(reader);
    if (!fraction) {
        return std::unexpected(fraction.error());
    }
    const auto offset = read_offset(reader);
    if (!offset) {
        return std::unexpected(offset.error());
    }
    if (!reader.at_end()) {
        return std::unexpected(ParseFailure::TrailingInput);
    }
    // Local time is ahead of UTC for a positive offset, hence the subtraction:
    // 1970-01-01T01:00:00+01:00 is 3,600 - 3,600, or second 0.
    const std::int64_t seconds = days_from_civil(*date) * seconds_per_day + *time_of_day - *offset;
    // Valid fields can still leave the range through the offset: 0000-01-01T00:00:00+01:00 falls
    // in the year before 0.
    if (seconds < earliest_seconds || seconds > latest_seconds) {
        return std::unexpected(ParseFailure::OutOfRange);
    }
    return UtcTime::from_unix(seconds, *fraction);
}

// Fills from the right and pads with zeros, so 7 in two places gives "07". Digits beyond the count
// are dropped, so callers must pass a count wide enough. No terminator is written.
char* write_digits(char* out, std::uint64_t value, int count)
{
    for (int index = count - 1; index >= 0; --index) {
        out[index] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + count;
}

// Years outside 0 to 9999 take ISO 8601's expanded form: a sign for years before 0, and at least
// four digits either way.
char* write_year(char* out, std::int64_t year)
{
    if (year < 0) {
        *out++ = '-';
    }
    // Negating as unsigned keeps the smallest 64-bit value defined, where a signed negation would
    // overflow.
    const std::uint64_t magnitude = year < 0 ? 0 - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
    if (magnitude <= 9999) {
        return write_digits(out, magnitude, 4);
    }
    // Twenty characters hold any 64-bit magnitude.
    return std::to_chars(out, out + 20, magnitude).ptr;
}

char* write_fraction(char* out, std::uint32_t nanoseconds)
{
    if (nanoseconds == 0) {
        return out;
    }
    *out++ = '.';
    // Picks the shortest of three, six or nine digits that loses nothing: 500,000,000 gives
    // ".500", 250,000 gives ".000250" and 1,500 gives ".000001500".
    if (nanoseconds % 1'000'000 == 0) {
        return write_digits(out, nanoseconds / 1'000'000, 3);
    }
    if (nanoseconds % 1'000 == 0) {
        return write_digits(out, nanoseconds / 1'000, 6);
    }
    return write_digits(out, nanoseconds, 9);
}

char* write_suffix(char* out, UtcTime::Suffix suffix)
{
    constexpr std::string_view zulu = "Z";
    constexpr std::string_view zero_offset = "+00:00";
    const std::string_view text = suffix == UtcTime::Suffix::Z ? zulu : zero_offset;
    for (const char character : text) {
        *out++ = character;
    }
    return out;
}

} // namespace

UtcTime UtcTime::from_unix(std::int64_t seconds, std::uint32_t nanoseconds)
{
    UtcTime time;
    // Carries whole seconds out of the nanoseconds: 10 s with 1,500,000,000 ns becomes 11 s and
    // 500,000,000 ns.
    time.m_seconds = seconds + nanoseconds / nanoseconds_per_second;
    time.m_nanoseconds = nanoseconds % nanoseconds_per_second;
    return time;
}

UtcTime UtcTime::now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return from_unix(now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec));
}

UtcTime UtcTime::from_system(std::chrono::system_clock::time_point point)
{
    const auto since_epoch = point.time_since_epoch();
    // Rounding down keeps the fraction from being negative before its unsigned cast. One
    // nanosecond before 1970 becomes second -1 with 999,999,999 ns.
    const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole);
    return from_unix(whole.count(), static_cast<std::uint32_t>(fraction.count()));
}

std::chrono::system_clock::time_point UtcTime::to_system() const
{
    using Clock = std::chrono::system_clock;
    using Duration = Clock::duration;
    // The limits are rounded inward to whole seconds, and the comparisons come before the
    // conversion to clock ticks, which could otherwise overflow. Instants beyond them become the
    // clock's own maximum or minimum.
    const auto latest = std::chrono::floor<std::chrono::seconds>(Duration::max());
    const auto earliest = std::chrono::ceil<std::chrono::seconds>(Duration::min());
    if (m_seconds > latest.count()) {
        return Clock::time_point::max();
    }
    if (m_seconds < earliest.count()) {
        return Clock::time_point::min();
    }
    const auto whole = std::chrono::duration_cast<Duration>(std::chrono::seconds(m_seconds));
    // On a clock with ticks coarser than a nanosecond, this drops the part below one tick.
    const auto fraction = std::chrono::floor<Duration>(std::chrono::nanoseconds(m_nanoseconds));
    // Only the last second of the clock's span can overflow once its fraction is added.
    if (whole.count() > 0 && fraction > Duration::max() - whole) {
        return Clock::time_point::max();
    }
    return Clock::time_point(whole + fraction);
}

std::expected<UtcTime, std::string> UtcTime::parse_rfc3339(std::string_view text)
{
    const std::expected<UtcTime, ParseFailure> parsed = parse(text);
    if (!parsed) {
        return std::unexpected(failure_text(parsed.error()));
    }
    return *parsed;
}

std::string UtcTime::to_rfc3339(Suffix suffix) const
{
    // Rounding down leaves a second of the day from 0 to 86,399. Second -1 gives day -1 and
    // 86,399, written as 1969-12-31T23:59:59.
    const std::int64_t days = floor_divide(m_seconds, seconds_per_day);
    const auto second_of_day = static_cast<std::uint64_t>(m_seconds - days * seconds_per_day);
    const CivilDate date = civil_from_days(days);

    // Sized for a year of any width, not only the four digits of 0 to 9999.
    std::array<char, 64> buffer;
    char* out = write_year(buffer.data(), date.year);
    *out++ = '-';
    out = write_digits(out, date.month, 2);
    *out++ = '-';
    out = write_digits(out, date.day, 2);
    *out++ = 'T';
    out = write_digits(out, second_of_day / 3'600, 2);
    *out++ = ':';
    out = write_digits(out, second_of_day / 60 % 60, 2);
    *out++ = ':';
    out = write_digits(out, second_of_day % 60, 2);
    out = write_fraction(out, m_nanoseconds);
    out = write_suffix(out, suffix);
    // The length comes from the end pointer, because the buffer starts uninitialised and holds no
    // terminator.
    return std::string(buffer.data(), out);
}

} // namespace pellix_core::time
