#pragma once

// Runs the asynchronous work of an export for a C caller that waits for it.

#include <functional>
#include <string>

namespace pellix_bridge::runtime {

using ReplyBody = std::function<std::string()>;

// Runs `body` on a module thread while the calling thread waits, and gives its reply as a text
// owned by the C caller (freed with pellix_string_free). A body that throws answers its error
// reply. Entered from a module thread (a body calling another blocking export), the body runs
// inline, since waiting there for another module thread could starve the module of threads.
char* run_blocking(ReplyBody body) noexcept;

// Whether the calling thread is one of the module threads that run bodies.
bool on_module_thread() noexcept;

} // namespace pellix_bridge::runtime
