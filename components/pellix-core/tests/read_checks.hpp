#pragma once

// A table check shared by the record tests: each input must be refused with the same error
// whether it is read as text or as a parsed value.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/json/json.hpp"

namespace pellix_core::testing {

struct ErrorCase {
    const char* name;
    std::string input;
    std::string expected;
};

template <class T>
void expect_refused_in_both_modes(const std::vector<ErrorCase>& cases)
{
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_document = json::from_text<T>(c.input);
        ASSERT_FALSE(from_document) << c.input;
        EXPECT_EQ(from_document.error().message(), c.expected);
        auto from_value = json::from_value_text<T>(c.input);
        ASSERT_FALSE(from_value) << c.input;
        EXPECT_EQ(from_value.error().message(), c.expected);
    }
}

} // namespace pellix_core::testing
