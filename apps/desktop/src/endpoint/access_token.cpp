/*
 * Makes the endpoint's token by reading 32 random bytes from the kernel and spelling them in
 * hexadecimal, and compares an offered token with the expected one without stopping at the first
 * difference.
 */
#include "endpoint/access_token.hpp"

#include <array>
#include <cerrno>
#include <cstdint>

#include <sys/random.h>

namespace pellix_desktop_lib::endpoint {

pellix_core::Result<std::string> fresh_access_token()
{
    std::array<std::uint8_t, 32> bits{};
    std::size_t filled = 0;
    // getrandom may be interrupted or return fewer bytes than asked, so each pass asks only for
    // the rest.
    while (filled < bits.size()) {
        const ssize_t count = ::getrandom(bits.data() + filled, bits.size() - filled, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::unexpected(pellix_core::IoError::from_errno());
        filled += static_cast<std::size_t>(count);
    }
    constexpr std::string_view digits = "0123456789abcdef";
    std::string token;
    token.reserve(bits.size() * 2);
    for (const std::uint8_t byte : bits) {
        // High half first: the byte 0x3f becomes "3f".
        token.push_back(digits[byte >> 4]);
        token.push_back(digits[byte & 0xf]);
    }
    return token;
}

bool tokens_equal(std::string_view offered, std::string_view expected)
{
    if (offered.size() != expected.size())
        return false;
    // Every byte is looked at whatever came before, and the branch comes once at the end.
    unsigned char difference = 0;
    // A differing pair leaves bits set that later pairs cannot clear: 'a' against 'b' leaves 0x03.
    for (std::size_t index = 0; index < expected.size(); ++index)
        difference |= static_cast<unsigned char>(offered[index] ^ expected[index]);
    return difference == 0;
}

} // namespace pellix_desktop_lib::endpoint
