#include "pellix_core/json/number_format.hpp"

#include <charconv>
#include <cstring>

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

template <class Float>
char* format(Float value, char* out)
{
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
