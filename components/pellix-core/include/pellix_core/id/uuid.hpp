#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace pellix_core::id {

class Uuid {
public:
    // The nil UUID.
    constexpr Uuid() = default;
    explicit constexpr Uuid(std::array<std::uint8_t, 16> bytes)
        : m_bytes(bytes)
    {
    }

    // A version-4 UUID from the kernel's random source. The error is the errno of getrandom(2);
    // interrupted and short reads are retried rather than reported.
    static std::expected<Uuid, std::error_code> random_v4();

    // The hyphenated form (8-4-4-4-12), the simple form (32 hex digits), the hyphenated form in
    // braces and "urn:uuid:" followed by the hyphenated form; hex digits in either case. Characters
    // are checked before the layout, and an error names the first fault, as in
    // "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `z` at 3"
    // (1-based position in the whole text), "invalid length: expected length 32 for simple format, found 31",
    // "invalid group count: expected 5, found 3" or
    // "invalid group length in group 4: expected 12, found 11" (groups counted from 0).
    static std::expected<Uuid, std::string> parse(std::string_view text);

    // 36 characters: lower-case hex in groups of 8, 4, 4, 4 and 12 joined by hyphens.
    std::string to_string() const;
    // The same 36 characters into the caller's buffer, for writers that must not allocate. No
    // terminating null is written.
    void write_to(char* out) const;

    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }
    int version() const { return m_bytes[6] >> 4; }

    // Byte order, which is also the order of the texts.
    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;
    friend constexpr bool operator==(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace pellix_core::id
