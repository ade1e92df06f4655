#pragma once

// Floats are written with the fewest digits that read back to the same value, in plain notation
// from 1e-5 up to below 1e16 and with an exponent outside that ("1e16", "1.5e-7"); a whole value
// keeps ".0" so that a float field always reads as one. A float is formatted as its own width:
// 0.07f is "0.07", not the digits of the double it widens to.

#include <cstddef>

namespace pellix_core::json {

// Room for the longest text either function writes.
inline constexpr std::size_t max_float_text = 32;

// Writes the text of a finite value at `out` and returns its end. Not for NaN or infinities.
char* format_float(double value, char* out);
char* format_float(float value, char* out);

} // namespace pellix_core::json
