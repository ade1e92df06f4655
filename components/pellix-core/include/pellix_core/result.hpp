#pragma once

// Every fallible operation of the back end returns Result<T>: the value, or the core error that
// says why there is none. Propagate with PELLIX_TRY; never drop a Result unchecked.

#include <expected>
#include <utility>

#include "pellix_core/error.hpp"

namespace pellix_core {

template <class T>
using Result = std::expected<T, CoreError>;

} // namespace pellix_core

// Evaluates `expr` (a std::expected); on failure returns its error from the enclosing function,
// converted to that function's error type, otherwise yields the value. Do not nest it.
#define PELLIX_TRY(expr)                                                                                               \
    __extension__({                                                                                                    \
        auto&& pellix_try_ = (expr);                                                                                   \
        if (!pellix_try_) [[unlikely]]                                                                                 \
            return std::unexpected(std::move(pellix_try_).error());                                                    \
        *std::move(pellix_try_);                                                                                       \
    })
