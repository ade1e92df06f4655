#include "pellix_core/json/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace pellix_core::json {
namespace {

// Lays out the shortest digits that std::to_chars found, as "d.ddde±x" text.
char* lay_out(const char* scientific, const char* scientific_end, char* out)
{
    const char* cursor = scientific;
    if (*cursor == '-')
        *out++ = *cursor++;

    char digits[24];
    int digit_count = 0;
    for (; cursor != scientific_end && *cursor != 'e'; ++cursor) {
        if (*cursor != '.')
            digits[digit_count++] = *cursor;
    }
    int exponent = 0;
    std::from_chars(cursor + 1 + (cursor[1] == '+'), scientific_end, exponent);

    // The number of digits before the decimal point.
    int point = exponent + 1;
    if (point > 0 && point <= 16) {
        if (digit_count <= point) {
            std::memcpy(out, digits, digit_count);
            out += digit_count;
            std::memset(out, '0', point - digit_count);
            out += point - digit_count;
            std::memcpy(out, ".0", 2);
            return out + 2;
        }
        std::memcpy(out, digits, point);
        out += point;
        *out++ = '.';
        std::memcpy(out, digits + point, digit_count - point);
        return out + (digit_count - point);
    }
    if (point > -5 && point <= 0) {
        std::memcpy(out, "0.", 2);
        out += 2;
        std::memset(out, '0', -point);
        out += -point;
        std::memcpy(out, digits, digit_count);
        return out + digit_count;
    }
    *out++ = digits[0];
    if (digit_count > 1) {
        *out++ = '.';
        std::memcpy(out, digits + 1, digit_count - 1);
        out += digit_count - 1;
    }
    *out++ = 'e';
    return std::to_chars(out, out + 8, exponent).ptr;
}

// A value that is a whole number of ten-thousandths, as most figures rounded for display are, is
// written from that integer: its digits with the point put in and the zeros after it dropped are
// then the shortest that read back. That holds while the values a ten-thousandth apart are more
// than a unit in the last place apart, hence the bound; it is checked with the type's own
// correctly rounded division.
template <class Float>
char* ten_thousandths(Float value, char* out)
{
    constexpr Float bound = sizeof(Float) == 8 ? Float(1e9) : Float(256);
    if (value == 0) {
        const std::string_view zero = std::signbit(value) ? "-0.0" : "0.0";
        std::memcpy(out, zero.data(), zero.size());
        return out + zero.size();
    }
    if (!(std::abs(value) < bound))
        return nullptr;
    const long long scaled = std::llround(value * Float(10000));
    if (static_cast<Float>(scaled) / Float(10000) != value)
        return nullptr;
    unsigned long long magnitude = scaled < 0 ? 0ull - static_cast<unsigned long long>(scaled) : scaled;
    if (scaled < 0)
        *out++ = '-';
    char digits[24];
    // At least five digits, so that the four after the point are there to lay out.
    char* digits_end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    int count = static_cast<int>(digits_end - digits);
    if (count < 5) {
        std::memmove(digits + (5 - count), digits, count);
        std::memset(digits, '0', 5 - count);
        count = 5;
    }
    int whole = count - 4;
    int fraction = 4;
    while (fraction > 1 && digits[whole + fraction - 1] == '0')
        --fraction;
    std::memcpy(out, digits, whole);
    out += whole;
    *out++ = '.';
    std::memcpy(out, digits + whole, fraction);
    return out + fraction;
}

// Below 2^53 (2^24 for a float) every whole number is held exactly, so the shortest plain form
// std::to_chars gives has the digits of the shortest scientific form; from 1e-5, where the plain
// layout starts.
template <class Float>
char* plain(Float value, char* out)
{
    constexpr Float exact = sizeof(Float) == 8 ? Float(0x1p53) : Float(0x1p24);
    const Float magnitude = std::abs(value);
    if (magnitude != 0 && !(magnitude >= Float(1e-5) && magnitude < exact))
        return nullptr;
    char* end = std::to_chars(out, out + max_float_text, value, std::chars_format::fixed).ptr;
    if (std::memchr(out, '.', static_cast<std::size_t>(end - out)) == nullptr) {
        std::memcpy(end, ".0", 2);
        end += 2;
    }
    return end;
}

template <class Float>
char* format(Float value, char* out)
{
    if (char* end = ten_thousandths(value, out))
        return end;
    if (char* end = plain(value, out))
        return end;
    char scientific[max_float_text];
    auto written = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    return lay_out(scientific, written.ptr, out);
}

} // namespace

char* format_float(double value, char* out)
{
    return format(value, out);
}
char* format_float(float value, char* out)
{
    return format(value, out);
}

} // namespace pellix_core::json
