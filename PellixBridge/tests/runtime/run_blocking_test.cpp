/*
 * Checks `run_blocking` from the caller's side: a body returning `std::string` goes in, and a C
 * string owned by the caller comes out. The tests compare addresses and thread ids captured by the
 * bodies to show where a body ran and that its reply was copied. Replies are held in `ModuleText`,
 * which hands the memory back to the module.
 */
#include "runtime/run_blocking.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "PellixBridge.h"

namespace pellix_bridge::runtime {
namespace {

// `std::unique_ptr` skips its deleter for a null pointer, so a null reply does not reach
// `pellix_string_free`.
struct OwnedText {
    void operator()(char* text) const { pellix_string_free(text); }
};
using ModuleText = std::unique_ptr<char, OwnedText>;

TEST(RunBlocking, ReturnsAnOwnedCopyThatOutlivesTheBody)
{
    const char* body_text = nullptr;
    ModuleText reply(run_blocking([&body_text] {
        auto text = std::string(R"({"width":1280,"height":720})");
        // Kept for its address alone: the pointer dangles once the body has returned and must not
        // be read.
        body_text = text.c_str();
        return text;
    }));
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(reply.get(), R"({"width":1280,"height":720})");
    // The body's own string is gone; the reply must be a separate allocation.
    EXPECT_NE(static_cast<const char*>(reply.get()), body_text);
}

TEST(RunBlocking, RunsTheBodyOnAModuleThreadWhileTheCallerWaits)
{
    const auto caller = std::this_thread::get_id();
    std::thread::id runner;
    bool marked = false;
    ModuleText reply(run_blocking([&] {
        // Plain locals can be written here without a lock because the caller reads them after
        // `run_blocking` has returned.
        runner = std::this_thread::get_id();
        marked = on_module_thread();
        return std::string("{}");
    }));
    EXPECT_NE(runner, caller);
    EXPECT_TRUE(marked);
    EXPECT_FALSE(on_module_thread());
}

TEST(RunBlocking, NestedCallRunsInlineOnTheModuleThread)
{
    std::thread::id outer;
    std::thread::id inner;
    ModuleText reply(run_blocking([&] {
        outer = std::this_thread::get_id();
        ModuleText nested(run_blocking([&] {
            inner = std::this_thread::get_id();
            return std::string(R"({"inner":true})");
        }));
        // Copies the text before `nested` frees it at the end of this body.
        return std::string(nested.get());
    }));
    EXPECT_STREQ(reply.get(), R"({"inner":true})");
    EXPECT_EQ(inner, outer);
}

TEST(RunBlocking, ThrowingBodyAnswersItsErrorReply)
{
    ModuleText reply(run_blocking([]() -> std::string { throw std::runtime_error("Export cancelled."); }));
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(reply.get(), R"({"error":"Export cancelled."})");
}

} // namespace
} // namespace pellix_bridge::runtime
