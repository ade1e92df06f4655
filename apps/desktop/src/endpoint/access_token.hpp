#pragma once

// The secret every request to the test endpoint carries in "X-Pellix-Token". It is made fresh for
// each run and never logged or put in an address.

#include <string>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::endpoint {

// 256 bits from the kernel's random source as 64 lowercase hexadecimal digits; fails only when
// the kernel gives none.
[[nodiscard]] pellix_core::Result<std::string> fresh_access_token();

// Whether `offered` is `expected`, taking the same time whatever bytes `offered` holds, so the
// time of a refusal tells nothing of how much of a guess was right. Lengths are not secret.
bool tokens_equal(std::string_view offered, std::string_view expected);

} // namespace pellix_desktop_lib::endpoint
