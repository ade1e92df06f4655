/*
 * Reads tables, vectors and scalars straight out of a FlatBuffers byte span without copying it.
 * Reading starts at the root table; a field number is looked up in the table's vtable, which gives
 * the position of the value, and tables, vectors and strings are reached through one more offset
 * stored there. Tables and vectors are small views holding positions in the shared span, so the
 * bytes must outlive them. Absent fields come back as empty or as the fallback, while a position
 * outside the span becomes the damaged-model error.
 */
#include "vision/flatbuffer.hpp"

#include <cstring>

namespace pellix_bridge::vision {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

bool fits(std::span<const std::byte> buffer, std::size_t position, std::size_t length)
{
    // Subtracts rather than adds, so a huge length cannot wrap round; the first test keeps the
    // subtraction from going below zero. With 10 bytes, position 8 and length 4 fail because 4 >
    // 2.
    return position <= buffer.size() && length <= buffer.size() - position;
}

template <class T>
Result<T> load(std::span<const std::byte> buffer, std::size_t position)
{
    if (!fits(buffer, position, sizeof(T)))
        return std::unexpected(damaged_model_error());
    T value;
    // Copied because the position may not be aligned for T. The bytes are taken in the machine's
    // order, which must be little-endian as in FlatBuffers.
    std::memcpy(&value, buffer.data() + position, sizeof(T));
    return value;
}

} // namespace

CoreError damaged_model_error()
{
    return CoreError::platform("the person model file is damaged or cut short");
}

FlatTable::FlatTable(std::span<const std::byte> buffer, std::size_t position, std::size_t vtable, std::size_t vtable_size)
    : m_buffer(buffer)
    , m_position(position)
    , m_vtable(vtable)
    , m_vtable_size(vtable_size)
{
}

Result<FlatTable> FlatTable::root(std::span<const std::byte> buffer)
{
    const auto offset = PELLIX_TRY(load<std::uint32_t>(buffer, 0));
    return at(buffer, offset);
}

Result<FlatTable> FlatTable::at(std::span<const std::byte> buffer, std::size_t position)
{
    // A table starts with the signed distance back to its vtable: 20 at position 100 puts the
    // vtable at 80, and a negative distance puts it after the table.
    const auto back = PELLIX_TRY(load<std::int32_t>(buffer, position));
    const auto vtable = static_cast<std::int64_t>(position) - back;
    if (vtable < 0)
        return std::unexpected(damaged_model_error());
    // The vtable opens with two 16-bit sizes, its own and the table's, followed by one 16-bit
    // entry per field.
    const auto vtable_size = PELLIX_TRY(load<std::uint16_t>(buffer, static_cast<std::size_t>(vtable)));
    const auto table_size = PELLIX_TRY(load<std::uint16_t>(buffer, static_cast<std::size_t>(vtable) + 2));
    // The size must cover the two header values and be even, as entries take two bytes. Once this
    // passes, an entry below the vtable size lies in the buffer.
    if (vtable_size < 4 || vtable_size % 2 != 0 || !fits(buffer, static_cast<std::size_t>(vtable), vtable_size)
        || !fits(buffer, position, table_size))
        return std::unexpected(damaged_model_error());
    return FlatTable(buffer, position, static_cast<std::size_t>(vtable), vtable_size);
}

Result<std::optional<std::size_t>> FlatTable::field_position(int field) const
{
    // Field 3 has its entry at byte 10, so the vtable needs at least 12 bytes. A shorter one comes
    // from a writer that did not know the field, which counts as absent.
    const std::size_t entry = 4 + 2 * static_cast<std::size_t>(field);
    if (field < 0 || entry + 2 > m_vtable_size)
        return std::optional<std::size_t>{};
    const auto offset = PELLIX_TRY(load<std::uint16_t>(m_buffer, m_vtable + entry));
    if (offset == 0)
        return std::optional<std::size_t>{};
    // Relative to the table's start and not checked here; the load that reads the value checks it.
    return std::optional<std::size_t>{m_position + offset};
}

Result<std::size_t> FlatTable::follow(std::size_t position) const
{
    const auto offset = PELLIX_TRY(load<std::uint32_t>(m_buffer, position));
    // Offsets count from where they are stored: 24 at position 40 leads to 64. Only the target's
    // first byte is known to be in the buffer, so the caller's next load checks the rest.
    const std::size_t target = position + offset;
    if (target >= m_buffer.size())
        return std::unexpected(damaged_model_error());
    return target;
}

// A width other than 1, 2 or 4 reads eight bytes as signed. The sign matters when widening: the
// byte 0xFF gives -1 signed and 255 unsigned.
Result<std::int64_t> FlatTable::integer(int field, std::size_t width, bool is_signed, std::int64_t fallback) const
{
    const auto position = PELLIX_TRY(field_position(field));
    if (!position)
        return fallback;
    switch (width) {
    case 1:
        return is_signed ? std::int64_t{PELLIX_TRY(load<std::int8_t>(m_buffer, *position))}
                         : std::int64_t{PELLIX_TRY(load<std::uint8_t>(m_buffer, *position))};
    case 2:
        return is_signed ? std::int64_t{PELLIX_TRY(load<std::int16_t>(m_buffer, *position))}
                         : std::int64_t{PELLIX_TRY(load<std::uint16_t>(m_buffer, *position))};
    case 4:
        return is_signed ? std::int64_t{PELLIX_TRY(load<std::int32_t>(m_buffer, *position))}
                         : std::int64_t{PELLIX_TRY(load<std::uint32_t>(m_buffer, *position))};
    default:
        return PELLIX_TRY(load<std::int64_t>(m_buffer, *position));
    }
}

Result<bool> FlatTable::has(int field) const
{
    // Looks only at the vtable entry, so a true answer does not mean the value itself can be read.
    const auto position = PELLIX_TRY(field_position(field));
    return position.has_value();
}

Result<std::optional<FlatTable>> FlatTable::table(int field) const
{
    const auto position = PELLIX_TRY(field_position(field));
    if (!position)
        return std::optional<FlatTable>{};
    const std::size_t target = PELLIX_TRY(follow(*position));
    FlatTable table = PELLIX_TRY(at(m_buffer, target));
    return std::optional<FlatTable>{table};
}

Result<std::optional<FlatVector>> FlatTable::vector(int field) const
{
    const auto position = PELLIX_TRY(field_position(field));
    if (!position)
        return std::optional<FlatVector>{};
    const std::size_t target = PELLIX_TRY(follow(*position));
    // The count comes first and the elements right after it: a count at 64 puts element 0 at 68.
    // The count is unverified here; the FlatVector methods check their reads.
    const auto count = PELLIX_TRY(load<std::uint32_t>(m_buffer, target));
    return std::optional<FlatVector>{FlatVector(m_buffer, target + 4, count)};
}

Result<std::optional<std::string_view>> FlatTable::string(int field) const
{
    const auto elements = PELLIX_TRY(vector(field));
    if (!elements)
        return std::optional<std::string_view>{};
    // A string is stored as a vector of bytes. The view points into the buffer and leaves out the
    // terminating zero, which the count does not include.
    const auto bytes = PELLIX_TRY(elements->bytes(1));
    return std::optional<std::string_view>{
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
}

FlatVector::FlatVector(std::span<const std::byte> buffer, std::size_t first, std::size_t count)
    : m_buffer(buffer)
    , m_first(first)
    , m_count(count)
{
}

Result<std::span<const std::byte>> FlatVector::bytes(std::size_t element_size) const
{
    // Dividing first keeps the product below from overflowing, which could make a huge count look
    // small enough to fit.
    if (element_size != 0 && m_count > (m_buffer.size() / element_size))
        return std::unexpected(damaged_model_error());
    if (!fits(m_buffer, m_first, m_count * element_size))
        return std::unexpected(damaged_model_error());
    return m_buffer.subspan(m_first, m_count * element_size);
}

Result<FlatTable> FlatVector::table(std::size_t index) const
{
    // Requires the elements up to and including this one to lie in the buffer, not the whole
    // vector.
    if (index >= m_count || !fits(m_buffer, m_first, (index + 1) * 4))
        return std::unexpected(damaged_model_error());
    const std::size_t position = m_first + 4 * index;
    const auto offset = PELLIX_TRY(load<std::uint32_t>(m_buffer, position));
    // Each element is an offset from its own position: with elements starting at 68, element 2
    // sits at 76, and a value of 24 there leads to the table at 100.
    return FlatTable::at(m_buffer, position + offset);
}

Result<std::int32_t> FlatVector::int32(std::size_t index) const
{
    // The count bounds the index; the load then checks the four bytes against the buffer, as the
    // count itself may be wrong.
    if (index >= m_count)
        return std::unexpected(damaged_model_error());
    return load<std::int32_t>(m_buffer, m_first + 4 * index);
}

} // namespace pellix_bridge::vision
