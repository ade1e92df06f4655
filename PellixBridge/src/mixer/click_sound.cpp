/*
 * Synthesises the click and supplies its noise: system_random_source asks the kernel for one
 * 64-bit seed and hands it to the same generator a caller can seed directly, and synthesize_click
 * then draws from whichever source it is given.
 */
#include "mixer/click_sound.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>

#include <fmt/format.h>
#include <sys/random.h>

namespace pellix_bridge::mixer {

using pellix_core::CoreError;
using pellix_core::Result;

RandomSource seeded_random_source(std::uint64_t seed)
{
    return [generator = std::mt19937_64(seed)]() mutable { return generator(); };
}

Result<RandomSource> system_random_source()
{
    std::uint64_t seed = 0;
    for (;;) {
        const ssize_t got = ::getrandom(&seed, sizeof seed, 0);
        if (got == static_cast<ssize_t>(sizeof seed))
            return seeded_random_source(seed);
        // An interrupted call goes round the loop again, so a signal arriving is not reported as a
        // failure.
        if (got < 0 && errno != EINTR)
            return std::unexpected(CoreError::platform(fmt::format("getrandom: {}", std::strerror(errno))));
    }
}

std::vector<float> synthesize_click(int rate, const RandomSource& random)
{
    const auto count = static_cast<std::size_t>(static_cast<double>(rate) * 0.03);
    std::vector<float> click(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The draw is 0 to 1999, so the noise runs from -1.0 to 0.999.
        const double noise = static_cast<double>(random() % 2000) / 1000.0 - 1.0;
        const double sample = 0.22 * std::sin(11938.052083641214 * t) * std::exp(-t / 0.004)
            + 0.18 * std::sin(26389.37829015426 * t) * std::exp(-t / 0.0015) + 0.05 * std::exp(-t / 0.002) * noise;
        click[i] = static_cast<float>(sample);
    }
    return click;
}

} // namespace pellix_bridge::mixer
