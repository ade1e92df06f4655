#pragma once

// Runs a suite's tests under a locale whose decimal separator is a comma (German, as GTK sets it
// for a German user), to show that no number goes through the process locale. The locale is built
// with localedef into a private LOCPATH (nothing on the machine changes), then made the C and C++
// global locale for the whole run.
//
// A suite registers it with PELLIX_DECIMAL_COMMA_ENVIRONMENT() in one of its test files; it takes
// effect only when the variable PELLIX_TEST_DECIMAL_COMMA is set, so the suite's own CTest entries
// run as usual and one more entry (pellix_decimal_comma_test in cmake/) runs a filter of them
// again with it.

#include <gtest/gtest.h>

namespace pellix_testing {

// True once the environment is in force: the C locale's decimal point is ','.
bool decimal_comma_in_force();

// Registers the environment when PELLIX_TEST_DECIMAL_COMMA is set; returns whether it did.
bool register_decimal_comma_environment();

} // namespace pellix_testing

#define PELLIX_DECIMAL_COMMA_ENVIRONMENT()                                                                             \
    [[maybe_unused]] static const bool pellix_decimal_comma_registered =                                              \
        ::pellix_testing::register_decimal_comma_environment()
