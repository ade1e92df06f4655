#pragma once

// The commands a router knows, by name, with how each runs and the handler attached to it. The
// table is built once from a declared command list; matching a name costs one length test and a
// comparison with each command of that length, and allocates nothing.
//
// Threads: built and filled on one thread before the router serves; read-only afterwards.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/registry/attach.hpp"
#include "commands/registry/command_declaration.hpp"

namespace pellix_desktop_lib::router {

using commands::registry::AttachedHandler;
using commands::registry::Runs;

struct CommandEntry {
    std::string_view name;
    Runs runs;
    // Null until a handler is attached: the command is declared but not carried out yet.
    const AttachedHandler* handler;
};

class CommandTable {
public:
    template <class... Commands>
    static CommandTable of(commands::registry::CommandList<Commands...>)
    {
        return CommandTable({Declared{Commands::name, Commands::runs}...});
    }

    // The command of exactly this name: case, blanks and "-" against "_" all count.
    std::optional<CommandEntry> match(std::string_view name) const;

    // Attaches to the declared command of the handler's name, replacing any handler it had. A
    // name that is not declared is a fault of the program and stops it.
    void attach(AttachedHandler handler);

private:
    struct Declared {
        std::string_view name;
        Runs runs;
    };
    struct Slot {
        Declared declared;
        std::optional<AttachedHandler> handler;
    };
    static constexpr std::size_t longest_name = 64;

    explicit CommandTable(std::vector<Declared> declared);
    Slot* find(std::string_view name);

    // Ordered by the length of the name; the slots of length n are [m_first[n], m_first[n + 1]).
    std::vector<Slot> m_slots;
    std::array<std::size_t, longest_name + 2> m_first{};
};

} // namespace pellix_desktop_lib::router
