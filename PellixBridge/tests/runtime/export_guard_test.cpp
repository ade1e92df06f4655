/*
 * Runs bodies that return or throw through the guards that keep C++ exceptions from leaving the
 * module's exports. The text guard turns a throw into a JSON error reply, the value guard into the
 * fallback it was given. Text replies come back as owned C strings, to be released through
 * pellix_string_free.
 */
#include "runtime/export_guard.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "PellixBridge.h"

namespace pellix_bridge::runtime {
namespace {

// Frees with the module's own function, not delete, even when an ASSERT leaves the test early.
struct OwnedText {
    void operator()(char* text) const { pellix_string_free(text); }
};
using ModuleText = std::unique_ptr<char, OwnedText>;

// Has no std::exception base, so there is no message to take and a handler for std::exception does
// not catch it.
struct NotAnException { };

TEST(ExportGuard, TextExportAnswersTheBodyOrItsErrorReply)
{
    struct Case {
        const char* name;
        std::function<std::string()> body;
        std::string expected;
    };
    const Case cases[] = {
        {"a body that returns gives its reply", [] { return std::string(R"({"handle":1})"); }, R"({"handle":1})"},
        {"a std::exception gives its message",
            []() -> std::string { throw std::runtime_error("device not found"); },
            R"({"error":"device not found"})"},
        {"a message with quotes is escaped",
            []() -> std::string { throw std::invalid_argument("bad \"id\""); },
            R"({"error":"bad \"id\""})"},
        {"anything else thrown has a text of its own",
            []() -> std::string { throw NotAnException{}; },
            R"({"error":"internal error"})"},
        {"a message that is not UTF-8 gives the fixed encode failure",
            []() -> std::string { throw std::runtime_error("bad \xFF"); },
            R"({"error":"could not encode result"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleText reply(guard_reply_export(c.body));
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply.get(), c.expected);
    }
}

TEST(ExportGuard, ValueExportAnswersTheSafeValueWhenTheBodyThrows)
{
    EXPECT_EQ(guard_value_export(-1, [] { return 3; }), 3);
    EXPECT_EQ(guard_value_export(-1, []() -> int { throw std::runtime_error("tap failed"); }), -1);
    EXPECT_FALSE(guard_value_export(false, []() -> bool { throw NotAnException{}; }));
}

TEST(ExportGuard, FreeingNullDoesNothing)
{
    // No check is needed: the test passes if the call returns.
    pellix_string_free(nullptr);
}

} // namespace
} // namespace pellix_bridge::runtime
