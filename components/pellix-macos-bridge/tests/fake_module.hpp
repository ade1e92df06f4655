#pragma once

// A stand-in for the native module: hands out the text a test sets, allocated with the C allocator
// as the module does, and records every release so tests can count them.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi::testing {

struct FakeModule {
    std::optional<std::string> reply;
    std::vector<std::uintptr_t> issued;
    std::vector<std::uintptr_t> released;
};

inline FakeModule& fake_module()
{
    static FakeModule module;
    return module;
}

// NULL when no reply is set, as the module answers when it has nothing to say.
inline char* fake_issue()
{
    FakeModule& module = fake_module();
    if (!module.reply)
        return nullptr;
    auto* text = static_cast<char*>(std::malloc(module.reply->size() + 1));
    std::memcpy(text, module.reply->c_str(), module.reply->size() + 1);
    module.issued.push_back(reinterpret_cast<std::uintptr_t>(text));
    return text;
}

inline void fake_release(char* text)
{
    fake_module().released.push_back(reinterpret_cast<std::uintptr_t>(text));
    std::free(text);
}

inline BridgeApi fake_api()
{
    return BridgeApi{.string_free = &fake_release, .bridge_version = &fake_issue};
}

// Sets the next reply; nullopt makes the module return NULL.
inline void reset_fake_module(std::optional<std::string> reply)
{
    fake_module() = FakeModule{.reply = std::move(reply), .issued = {}, .released = {}};
}

} // namespace pellix_macos_bridge::ffi::testing
