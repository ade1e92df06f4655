/*
 * Finds commands by the length of their name, then by comparison. The constructor sorts the
 * declarations by length and records where each length starts; `match` and `find` scan just that
 * range, and `attach` fills the slot found. No slot is added or reordered afterwards, which keeps
 * the index right.
 */
#include "router/command_table.hpp"

#include <algorithm>
#include <cstdlib>

#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::router {

CommandTable::CommandTable(std::vector<Declared> declared)
{
    std::ranges::stable_sort(declared, {}, [](const Declared& command) { return command.name.size(); });
    m_slots.reserve(declared.size());
    for (const Declared& command : declared) {
        if (command.name.size() > longest_name || command.name.empty()) {
            pellix_core::log::error("pellix_desktop_lib::router", "command name out of range", {{"cmd", std::string(command.name)}});
            std::abort();
        }
        m_slots.push_back({command, std::nullopt});
    }
    std::size_t at = 0;
    // Goes one past the longest name so that length 64 has an end too. With names of length 3, 5
    // and 5, `m_first` is 0 up to length 3, 1 for 4 and 5, and 3 from 6 on: length 5 scans slots 1
    // and 2, length 4 none.
    for (std::size_t length = 0; length <= longest_name + 1; ++length) {
        while (at < m_slots.size() && m_slots[at].declared.name.size() < length)
            ++at;
        m_first[length] = at;
    }
}

std::optional<CommandEntry> CommandTable::match(std::string_view name) const
{
    if (name.size() > longest_name)
        return std::nullopt;
    for (std::size_t at = m_first[name.size()]; at < m_first[name.size() + 1]; ++at) {
        const Slot& slot = m_slots[at];
        // The handler pointer leads into the slot, and the router's tasks use it after this call,
        // so the table must outlive them.
        if (slot.declared.name == name)
            return CommandEntry{slot.declared.name, slot.declared.runs, slot.handler ? &*slot.handler : nullptr};
    }
    return std::nullopt;
}

CommandTable::Slot* CommandTable::find(std::string_view name)
{
    if (name.size() > longest_name)
        return nullptr;
    for (std::size_t at = m_first[name.size()]; at < m_first[name.size() + 1]; ++at) {
        if (m_slots[at].declared.name == name)
            return &m_slots[at];
    }
    return nullptr;
}

void CommandTable::attach(AttachedHandler handler)
{
    Slot* slot = find(handler.name);
    if (!slot) {
        pellix_core::log::error("pellix_desktop_lib::router", "handler of an undeclared command", {{"cmd", std::string(handler.name)}});
        std::abort();
    }
    slot->handler = std::move(handler);
}

} // namespace pellix_desktop_lib::router
