#pragma once

// A bounds-checked reader of FlatBuffers data, enough for the TensorFlow Lite model file: tables
// with scalar, table, vector and string fields. Every offset is checked against the buffer before
// it is followed, so a cut or damaged file fails with an error instead of reading past its end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_bridge::vision {

// Platform "the person model file is damaged or cut short".
pellix_core::CoreError damaged_model_error();

class FlatVector;

class FlatTable {
public:
    // The root table of the buffer.
    [[nodiscard]] static pellix_core::Result<FlatTable> root(std::span<const std::byte> buffer);

    // A field that is absent gives `fallback`.
    [[nodiscard]] pellix_core::Result<std::int64_t> integer(int field, std::size_t width, bool is_signed,
        std::int64_t fallback) const;
    [[nodiscard]] pellix_core::Result<bool> has(int field) const;
    [[nodiscard]] pellix_core::Result<std::optional<FlatTable>> table(int field) const;
    [[nodiscard]] pellix_core::Result<std::optional<FlatVector>> vector(int field) const;
    [[nodiscard]] pellix_core::Result<std::optional<std::string_view>> string(int field) const;

    std::span<const std::byte> buffer() const { return m_buffer; }

private:
    friend class FlatVector;
    FlatTable(std::span<const std::byte> buffer, std::size_t position, std::size_t vtable, std::size_t vtable_size);
    [[nodiscard]] static pellix_core::Result<FlatTable> at(std::span<const std::byte> buffer, std::size_t position);
    // The absolute position of the field's value, none when the field is absent.
    [[nodiscard]] pellix_core::Result<std::optional<std::size_t>> field_position(int field) const;
    [[nodiscard]] pellix_core::Result<std::size_t> follow(std::size_t position) const;

    std::span<const std::byte> m_buffer;
    std::size_t m_position;
    std::size_t m_vtable;
    std::size_t m_vtable_size;
};

// A vector of tables, of 4-byte integers or of bytes.
class FlatVector {
public:
    std::size_t size() const { return m_count; }
    [[nodiscard]] pellix_core::Result<FlatTable> table(std::size_t index) const;
    [[nodiscard]] pellix_core::Result<std::int32_t> int32(std::size_t index) const;
    // The elements as bytes, `element_size` bytes each, checked to lie in the buffer.
    [[nodiscard]] pellix_core::Result<std::span<const std::byte>> bytes(std::size_t element_size) const;

private:
    friend class FlatTable;
    FlatVector(std::span<const std::byte> buffer, std::size_t first, std::size_t count);

    std::span<const std::byte> m_buffer;
    std::size_t m_first;
    std::size_t m_count;
};

} // namespace pellix_bridge::vision
