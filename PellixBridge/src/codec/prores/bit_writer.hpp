#pragma once

// Bits written most significant first into a byte buffer the caller sized for the worst case.

#include <cstdint>

namespace pellix_bridge::codec::prores {

class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out)
        : m_start(out)
        , m_out(out)
    {
    }

    // The low `count` bits of `bits`, count at most 32; bits above them must be clear.
    void put(std::uint32_t bits, int count)
    {
        m_pending = (m_pending << count) | bits;
        m_filled += count;
        if (m_filled >= 32) {
            m_filled -= 32;
            const auto word = static_cast<std::uint32_t>(m_pending >> m_filled);
            m_out[0] = static_cast<std::uint8_t>(word >> 24);
            m_out[1] = static_cast<std::uint8_t>(word >> 16);
            m_out[2] = static_cast<std::uint8_t>(word >> 8);
            m_out[3] = static_cast<std::uint8_t>(word);
            m_out += 4;
        }
    }

    // Pads with zero bits to a whole byte and answers the bytes written.
    std::size_t finish()
    {
        while (m_filled > 0) {
            const int take = m_filled >= 8 ? 8 : m_filled;
            m_filled -= take;
            *m_out++ = static_cast<std::uint8_t>(((m_pending >> m_filled) << (8 - take)) & 0xff);
        }
        return static_cast<std::size_t>(m_out - m_start);
    }

private:
    std::uint8_t* m_start;
    std::uint8_t* m_out;
    std::uint64_t m_pending = 0;
    int m_filled = 0;
};

} // namespace pellix_bridge::codec::prores
