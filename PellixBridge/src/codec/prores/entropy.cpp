#include "codec/prores/entropy.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace pellix_bridge::codec::prores {
namespace {

// A codebook byte: Rice order in bits 5–7, exponential-Golomb order in bits 2–4, and in bits
// 0–1 the last count of leading zeros that still means a Rice code.
struct Codebook {
    int rice;
    int exp;
    int switch_bits;
    std::uint32_t threshold; // the first value coded by the exponential-Golomb half

    constexpr explicit Codebook(std::uint8_t code)
        : rice(code >> 5)
        , exp((code >> 2) & 7)
        , switch_bits(code & 3)
        , threshold(static_cast<std::uint32_t>(((code & 3) + 1) << (code >> 5)))
    {
    }
};

constexpr Codebook first_dc_codebook{0xB8};
constexpr std::array<Codebook, 7> dc_codebooks{
    Codebook{0x04}, Codebook{0x28}, Codebook{0x28}, Codebook{0x4D}, Codebook{0x4D}, Codebook{0x70}, Codebook{0x70}};
// Chosen by the previous run, capped at 15, and the previous level's magnitude, capped at 9.
constexpr std::array<Codebook, 16> run_codebooks{Codebook{0x06}, Codebook{0x06}, Codebook{0x05}, Codebook{0x05},
    Codebook{0x04}, Codebook{0x29}, Codebook{0x29}, Codebook{0x29}, Codebook{0x29}, Codebook{0x28}, Codebook{0x28},
    Codebook{0x28}, Codebook{0x28}, Codebook{0x28}, Codebook{0x28}, Codebook{0x4C}};
constexpr std::array<Codebook, 10> level_codebooks{Codebook{0x04}, Codebook{0x0A}, Codebook{0x05}, Codebook{0x06},
    Codebook{0x04}, Codebook{0x28}, Codebook{0x28}, Codebook{0x28}, Codebook{0x28}, Codebook{0x4C}};

struct Code {
    std::uint32_t bits;
    int count;
};

// A Rice code (q zeros, a one, the remainder) below the threshold, an exponential-Golomb code of
// the value's excess above it.
inline Code code_of(const Codebook& book, std::uint32_t value)
{
    if (value < book.threshold) {
        const int zeros = static_cast<int>(value >> book.rice);
        const std::uint32_t tail = (1u << book.rice) | (value & ((1u << book.rice) - 1));
        return {tail, zeros + 1 + book.rice};
    }
    const std::uint32_t excess = value - book.threshold + (1u << book.exp);
    const int width = std::bit_width(excess);
    return {excess, 2 * width - book.exp + book.switch_bits};
}

// The codes of the small values, which are most of them, looked up rather than worked out.
constexpr std::uint32_t tabled = 32;

template <std::size_t books>
struct CodeTable {
    Code code[books][tabled];
};

template <std::size_t books>
CodeTable<books> table_of(const std::array<Codebook, books>& codebooks)
{
    CodeTable<books> table{};
    for (std::size_t book = 0; book < books; ++book)
        for (std::uint32_t value = 0; value < tabled; ++value)
            table.code[book][value] = code_of(codebooks[book], value);
    return table;
}

const CodeTable<16> run_codes = table_of(run_codebooks);
const CodeTable<10> level_codes = table_of(level_codebooks);

inline void put_code(BitWriter& bits, const Codebook& book, std::uint32_t value)
{
    const Code code = code_of(book, value);
    bits.put(code.bits, code.count);
}

// Signed values as 0, -1, 1, -2, 2 … → 0, 1, 2, 3, 4 …
inline std::uint32_t folded(int value)
{
    return value >= 0 ? static_cast<std::uint32_t>(value) << 1 : (static_cast<std::uint32_t>(-value) << 1) - 1;
}

void put_dcs(BitWriter& bits, const std::int16_t* dcs, int blocks)
{
    put_code(bits, first_dc_codebook, folded(dcs[0]));
    // Each difference is a magnitude with a sign kept relative to the difference before: an odd
    // code flips the sign, an even one keeps it, zero resets it to positive.
    std::uint32_t previous_code = 5;
    bool negative = false;
    for (int block = 1; block < blocks; ++block) {
        const int difference = dcs[block] - dcs[block - 1];
        std::uint32_t code = 0;
        if (difference != 0) {
            const bool now_negative = difference < 0;
            const auto magnitude = static_cast<std::uint32_t>(now_negative ? -difference : difference);
            code = now_negative == negative ? magnitude * 2 : magnitude * 2 - 1;
            negative = now_negative;
        } else {
            negative = false;
        }
        put_code(bits, dc_codebooks[previous_code < 6 ? previous_code : 6], code);
        previous_code = code;
    }
}

void put_acs(BitWriter& bits, const std::int16_t* levels, int blocks)
{
    const int total = blocks * 64;
    int previous_run = 4;
    int previous_level = 2;
    int run = 0;
    for (int position = blocks; position < total;) {
        // Mostly zeros: four at a time while they last.
        if (position + 4 <= total) {
            std::uint64_t four;
            std::memcpy(&four, levels + position, sizeof four);
            if (four == 0) {
                run += 4;
                position += 4;
                continue;
            }
        }
        const int level = levels[position++];
        if (level == 0) {
            ++run;
            continue;
        }
        const auto magnitude = static_cast<std::uint32_t>(level < 0 ? -level : level);
        const auto run_value = static_cast<std::uint32_t>(run);
        const auto run_book = static_cast<std::size_t>(previous_run);
        const auto level_book = static_cast<std::size_t>(previous_level);
        const Code run_code
            = run_value < tabled ? run_codes.code[run_book][run_value] : code_of(run_codebooks[run_book], run_value);
        const Code level_code = magnitude - 1 < tabled ? level_codes.code[level_book][magnitude - 1]
                                                       : code_of(level_codebooks[level_book], magnitude - 1);
        bits.put(run_code.bits, run_code.count);
        bits.put((level_code.bits << 1) | (level < 0 ? 1u : 0u), level_code.count + 1);
        previous_run = run < 15 ? run : 15;
        previous_level = magnitude < 9 ? static_cast<int>(magnitude) : 9;
        run = 0;
    }
}

constexpr int longest_run = 2047;

void put_run(BitWriter& bits, int run)
{
    if (run < 16)
        bits.put(static_cast<std::uint32_t>(run), 4);
    else
        bits.put(static_cast<std::uint32_t>(run), 15); // four zero bits, then eleven
}

} // namespace

void put_component(BitWriter& bits, const std::int16_t* levels, int blocks)
{
    put_dcs(bits, levels, blocks);
    put_acs(bits, levels, blocks);
}

void put_alpha(BitWriter& bits, const std::uint8_t* alpha, int count)
{
    // Each value is a difference from the one before (which starts opaque): small ones in four
    // bits, others whole. After a value, a one bit means another value, a zero bit a run of it.
    int previous = 255;
    int index = 0;
    while (index < count) {
        const int value = alpha[index++];
        const int difference = value - previous;
        if (difference != 0 && difference >= -8 && difference <= 8) {
            const int magnitude = difference < 0 ? -difference : difference;
            bits.put(static_cast<std::uint32_t>(2 * magnitude - (difference < 0 ? 1 : 2)), 5);
        } else {
            bits.put(0x100u | static_cast<std::uint32_t>(difference & 0xff), 9);
        }
        previous = value;
        if (index == count) {
            // The reader takes a run after the last value: an empty one.
            bits.put(0, 15);
            return;
        }
        int run = 0;
        while (index + run < count && run < longest_run && alpha[index + run] == value)
            ++run;
        if (run == 0) {
            bits.put(1, 1);
            continue;
        }
        bits.put(0, 1);
        put_run(bits, run);
        index += run;
    }
}

} // namespace pellix_bridge::codec::prores
