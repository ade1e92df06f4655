#include "runtime/run_blocking.hpp"

#include <thread>

#include "runtime/export_guard.hpp"

namespace pellix_bridge::runtime {
namespace {

thread_local bool t_on_module_thread = false;

std::string reply_on_module_thread(ReplyBody& body)
{
    if (t_on_module_thread)
        return reply_text_of(body);
    std::string reply;
    // The worker writes `reply` before it ends; joining it is the wait and publishes the write.
    std::jthread worker([&body, &reply] {
        t_on_module_thread = true;
        reply = reply_text_of(body);
    });
    worker.join();
    return reply;
}

} // namespace

char* run_blocking(ReplyBody body) noexcept
{
    return guard_reply_export([&body] { return reply_on_module_thread(body); });
}

bool on_module_thread() noexcept
{
    return t_on_module_thread;
}

} // namespace pellix_bridge::runtime
