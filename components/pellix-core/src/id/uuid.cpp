/*
 * Creates random version 4 UUIDs, parses them from text and writes them back in lower-case
 * hyphenated form. Parsing strips an optional wrapping, checks the characters, then the layout,
 * and only then decodes, so each step can rely on the ones before it. A failed parse returns a
 * message that names the first fault found and, for a bad character, its position in the caller's
 * text.
 */
#include "pellix_core/id/uuid.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <utility>

#include <sys/random.h>

namespace pellix_core::id {

namespace {

constexpr std::size_t text_length = 36;
constexpr std::size_t simple_length = 32;
constexpr std::array<std::size_t, 5> group_lengths{8, 4, 4, 4, 12};
constexpr std::string_view urn_prefix = "urn:uuid:";
constexpr std::string_view lower_hex = "0123456789abcdef";

// Hyphens stand before these bytes: at two digits per byte, groups of 8, 4, 4, 4 and 12 digits are
// 4, 2, 2, 2 and 6 bytes.
constexpr bool starts_inner_group(std::size_t byte_index)
{
    return byte_index == 4 || byte_index == 6 || byte_index == 8 || byte_index == 10;
}

// The text between any prefix and braces, with where it starts in the whole text so that error
// positions refer to what the caller wrote.
struct Body {
    std::string_view text;
    std::size_t offset;
    bool hyphenated_only;
};

// The prefix is matched in lower case only, and a brace without its partner stays in the body,
// where the character check reports it. Wrapped text must be hyphenated; bare text may also be 32
// digits without hyphens.
Body strip_wrapping(std::string_view text)
{
    if (text.starts_with(urn_prefix)) {
        return {text.substr(urn_prefix.size()), urn_prefix.size(), true};
    }
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
        return {text.substr(1, text.size() - 2), 1, true};
    }
    return {text, 0, false};
}

int hex_value(char character)
{
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    if (character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

void append_number(std::string& out, std::size_t value)
{
    std::array<char, 24> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

// The message travels on in JSON replies, so a byte that is not printable ASCII is shown as an
// escape rather than copied into it.
void append_character(std::string& out, char character)
{
    if (character >= ' ' && character <= '~') {
        out += character;
        return;
    }
    // Made unsigned first, since a negative char would give a negative table index. The byte 0xc3
    // comes out as \xc3.
    const auto byte = static_cast<unsigned char>(character);
    out += "\\x";
    out += lower_hex[byte >> 4];
    out += lower_hex[byte & 0x0f];
}

std::optional<std::string> find_invalid_character(const Body& body)
{
    for (std::size_t index = 0; index < body.text.size(); ++index) {
        const char character = body.text[index];
        if (character == '-' || hex_value(character) >= 0) {
            continue;
        }
        std::string message =
            "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `";
        append_character(message, character);
        message += "` at ";
        // Positions count from 1: a bad character right after "urn:uuid:" has offset 9 and index
        // 0, so it is reported at 10.
        append_number(message, body.offset + index + 1);
        return message;
    }
    return std::nullopt;
}

std::optional<std::string> find_simple_layout_fault(std::string_view digits)
{
    if (digits.size() == simple_length) {
        return std::nullopt;
    }
    std::string message = "invalid length: expected length 32 for simple format, found ";
    append_number(message, digits.size());
    return message;
}

std::optional<std::string> find_hyphenated_layout_fault(std::string_view text)
{
    const std::size_t group_count = 1 + static_cast<std::size_t>(std::ranges::count(text, '-'));
    if (group_count != group_lengths.size()) {
        std::string message = "invalid group count: expected 5, found ";
        append_number(message, group_count);
        return message;
    }
    std::size_t group_start = 0;
    for (std::size_t group = 0; group < group_lengths.size(); ++group) {
        // The last group has no hyphen after it; find then returns npos and the end of the text is
        // used instead.
        const std::size_t group_end = std::min(text.find('-', group_start), text.size());
        const std::size_t length = group_end - group_start;
        if (length != group_lengths[group]) {
            std::string message = "invalid group length in group ";
            // Groups are numbered from 0 in the message, so a text starting "1234567-" is reported
            // as group 0, expected 8, found 7.
            append_number(message, group);
            message += ": expected ";
            append_number(message, group_lengths[group]);
            message += ", found ";
            append_number(message, length);
            return message;
        }
        group_start = group_end + 1;
    }
    return std::nullopt;
}

// A hyphen anywhere makes the text a hyphenated one, so that a misplaced hyphen is reported as a
// group fault rather than as a wrong length.
std::optional<std::string> find_layout_fault(const Body& body)
{
    if (body.hyphenated_only || body.text.find('-') != std::string_view::npos) {
        return find_hyphenated_layout_fault(body.text);
    }
    return find_simple_layout_fault(body.text);
}

// Only called once the characters and the layout are known to be right.
Uuid decode(std::string_view digits)
{
    std::array<std::uint8_t, 16> bytes{};
    std::size_t nibble = 0;
    for (const char character : digits) {
        if (character == '-') {
            continue;
        }
        const auto value = static_cast<std::uint8_t>(hex_value(character));
        std::uint8_t& byte = bytes[nibble / 2];
        // The first digit of a pair fills the high half and the second is added below it: "a7"
        // gives 0xa0, then 0xa7. The layout check ensures 32 digits, so the index stays within the
        // 16 bytes.
        byte = nibble % 2 == 0 ? static_cast<std::uint8_t>(value << 4) : static_cast<std::uint8_t>(byte | value);
        ++nibble;
    }
    return Uuid(bytes);
}

} // namespace

std::expected<Uuid, std::error_code> Uuid::random_v4()
{
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom can return fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on until all 16 are filled.
        const ssize_t count = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (count >= 0) {
            filled += static_cast<std::size_t>(count);
            continue;
        }
        const int error = errno;
        if (error != EINTR) {
            return std::unexpected(std::error_code(error, std::system_category()));
        }
    }
    // Sets the version to 4 and, in the next line, the variant bits to binary 10, which leaves 122
    // random bits: 0xff becomes 0x4f in byte 6 and 0xbf in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return Uuid(bytes);
}

std::expected<Uuid, std::string> Uuid::parse(std::string_view text)
{
    const Body body = strip_wrapping(text);
    if (std::optional<std::string> fault = find_invalid_character(body)) {
        return std::unexpected(std::move(*fault));
    }
    if (std::optional<std::string> fault = find_layout_fault(body)) {
        return std::unexpected(std::move(*fault));
    }
    return decode(body.text);
}

std::string Uuid::to_string() const
{
    std::string text(text_length, '\0');
    write_to(text.data());
    return text;
}

// Writes exactly 36 characters and no terminator; the caller provides the room.
void Uuid::write_to(char* out) const
{
    for (std::size_t index = 0; index < m_bytes.size(); ++index) {
        if (starts_inner_group(index)) {
            *out++ = '-';
        }
        *out++ = lower_hex[m_bytes[index] >> 4];
        *out++ = lower_hex[m_bytes[index] & 0x0f];
    }
}

} // namespace pellix_core::id
