#pragma once

// An empty string with room for a reply of tens of megabytes whose memory is asked for in large
// pages. Each reply's buffer is fresh memory, and the kernel hands it out a small page at a
// time as it is first written: for a 16 MB reply that was some four thousand faults, as long as
// writing the text itself on a virtual machine. Large pages take a few hundred times fewer. The
// kernel may refuse them (they are then small pages, only slower).

#include <cstddef>
#include <string>
#include <string_view>

#include "pellix_core/json/writer.hpp"

namespace pellix_desktop_lib::commands::editor {

[[nodiscard]] std::string large_text(std::size_t room);

// A JSON writer's output appended to a large_text buffer, which is swapped for a larger one should
// the room reserved run out (a plan's rings and shortcut texts can outgrow an estimate).
class LargeTextOutput final : public pellix_core::json::TextOutput {
public:
    explicit LargeTextOutput(std::string& text)
        : m_text(text)
    {
    }
    bool write(std::string_view piece) override;

private:
    std::string& m_text;
};

} // namespace pellix_desktop_lib::commands::editor
