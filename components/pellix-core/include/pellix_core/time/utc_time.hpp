#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace pellix_core::time {

// A point in time in UTC with nanosecond precision, for years 0 to 9999 (which is why it is not a
// 64-bit nanosecond count: that only reaches the years 1678 to 2262).
class UtcTime {
public:
    // 1970-01-01T00:00:00Z.
    constexpr UtcTime() = default;

    // Nanoseconds of a second or more carry into the seconds, so any pair names a valid time.
    static UtcTime from_unix(std::int64_t seconds, std::uint32_t nanoseconds);
    // The CLOCK_REALTIME clock.
    static UtcTime now();
    static UtcTime from_system(std::chrono::system_clock::time_point point);
    // The system clock covers a narrower span than UtcTime; a time beyond it saturates to the
    // clock's earliest or latest point instead of wrapping around.
    std::chrono::system_clock::time_point to_system() const;

    std::int64_t unix_seconds() const { return m_seconds; }
    std::uint32_t nanoseconds() const { return m_nanoseconds; }

    // RFC 3339 with any UTC offset ("Z", "z", "+02:00", "-00:30"), converted to UTC. The date and
    // time are separated by "T", "t" or one blank; a fraction of one or more digits is optional and
    // digits beyond the ninth are truncated. No blanks around the text, no leap second, and the
    // result must fall within the years 0 to 9999 once the offset is applied. The error is one of
    // "input contains invalid characters", "premature end of input", "trailing input" and
    // "input is out of range".
    static std::expected<UtcTime, std::string> parse_rfc3339(std::string_view text);

    // Z writes "Z"; Offset writes "+00:00", the form the library database stores.
    enum class Suffix { Z, Offset };

    // YYYY-MM-DDTHH:MM:SS, then the shortest of no fraction, 3, 6 or 9 digits that is exact, then
    // the suffix. The Offset form sorts as text in time order whatever the fraction lengths
    // ("+" sorts below "." and the digits), which is what lets the library order rows by their
    // text; the Z form does so only for equal fraction lengths. A year outside
    // 0 to 9999, which only from_unix can produce, is written in ISO 8601's expanded form
    // ("-0001", "10000").
    std::string to_rfc3339(Suffix suffix = Suffix::Z) const;

    friend constexpr auto operator<=>(const UtcTime&, const UtcTime&) = default;
    friend constexpr bool operator==(const UtcTime&, const UtcTime&) = default;

private:
    std::int64_t m_seconds = 0; // since 1970-01-01T00:00:00Z
    std::uint32_t m_nanoseconds = 0; // 0 to 999'999'999
};

} // namespace pellix_core::time
