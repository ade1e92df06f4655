#pragma once

// A table check shared by the record tests: each input must be refused with the same error
// whether it is read as text or as a parsed value.

#include <regex>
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

// An error of a text read ends with where reading stopped; a table that gives one message for
// both kinds of read compares what comes before the position (positions have a table of their
// own in parse_test.cpp). Without a position the text comes back marked, so the check fails.
inline std::string message_before_position(const std::string& message)
{
    static const std::regex position(" at line [1-9][0-9]* column [1-9][0-9]*$");
    std::smatch found;
    if (!std::regex_search(message, found, position))
        return message + " <no position>";
    return message.substr(0, static_cast<std::size_t>(found.position(0)));
}

template <class T>
void expect_refused_in_both_modes(const std::vector<ErrorCase>& cases)
{
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_document = json::from_text<T>(c.input);
        ASSERT_FALSE(from_document) << c.input;
        EXPECT_EQ(message_before_position(from_document.error().message()), c.expected);
        auto from_value = json::from_value_text<T>(c.input);
        ASSERT_FALSE(from_value) << c.input;
        EXPECT_EQ(from_value.error().message(), c.expected);
    }
}

} // namespace pellix_core::testing
