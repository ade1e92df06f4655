#include "runtime/owned_text.hpp"

#include <cstdlib>
#include <cstring>

namespace pellix_bridge::runtime {

char* duplicate_text(std::string_view text) noexcept
{
    // strdup would stop at an embedded NUL; the length is known, so copy it whole.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

} // namespace pellix_bridge::runtime
