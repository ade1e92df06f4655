#include "commands/editor/large_text.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace pellix_desktop_lib::commands::editor {
namespace {

constexpr std::uintptr_t large_page = std::uintptr_t{2} << 20;
constexpr std::uintptr_t small_page = 4096;

} // namespace

std::string large_text(std::size_t room)
{
    std::string text;
    text.reserve(room);
    // Only whole large pages inside the buffer can be backed by one; below two of them the
    // buffer hardly faults at all.
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t end = begin + text.capacity();
    const std::uintptr_t first = (begin + large_page - 1) & ~(large_page - 1);
    if (end > first + 2 * large_page) {
        const std::uintptr_t length = (end - first) & ~(small_page - 1);
        // Advice only: a kernel without large pages leaves the buffer as it was.
        static_cast<void>(::madvise(reinterpret_cast<void*>(first), length, MADV_HUGEPAGE));
    }
    return text;
}

bool LargeTextOutput::write(std::string_view piece)
{
    if (m_text.capacity() - m_text.size() < piece.size()) {
        std::string larger = large_text(std::max(2 * m_text.capacity(), m_text.size() + piece.size()));
        larger.append(m_text);
        m_text.swap(larger);
    }
    m_text.append(piece);
    return true;
}

} // namespace pellix_desktop_lib::commands::editor
