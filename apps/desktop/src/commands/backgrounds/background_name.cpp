/*
 * Derives a stable file name from a picture's path and size, so an earlier copy can be found by
 * name alone.
 */
#include "commands/backgrounds/background_name.hpp"

#include <fmt/format.h>

namespace pellix_desktop_lib::commands::backgrounds {

std::uint64_t fnv1a_64(std::string_view bytes)
{
    constexpr std::uint64_t offset_basis = 0xcbf29ce484222325ULL;
    constexpr std::uint64_t prime = 0x100000001b3ULL;
    std::uint64_t hash = offset_basis;
    for (const char c : bytes) {
        // The cast keeps a byte above 0x7f from being sign-extended into the hash's upper bits;
        // the multiplication wraps modulo 2^64.
        hash ^= static_cast<unsigned char>(c);
        hash *= prime;
    }
    return hash;
}

std::string fnv1a_64_hex(std::string_view bytes) { return fmt::format("{:x}", fnv1a_64(bytes)); }

std::string background_file_name(const std::filesystem::path& source, std::uintmax_t size)
{
    return fnv1a_64_hex(fmt::format("{}:{}", source.native(), size)) + ".jpg";
}

} // namespace pellix_desktop_lib::commands::backgrounds
