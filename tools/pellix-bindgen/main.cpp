// pellix-bindgen: writes the command registry as JSON and the web interface's TypeScript
// bindings generated from it. Needs no display: it links nothing of the windowing side.
//
//   pellix-bindgen --registry <registry.json> --typescript <bindings.ts>

#include <cstdio>
#include <string>
#include <string_view>

#include "commands/registry/command_bindings.hpp"
#include "commands/registry/registry_json.hpp"
#include "events/ui_event_list.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_storage/file/replace_file.hpp"
#include "typescript.hpp"

namespace {

int usage()
{
    std::fputs("usage: pellix-bindgen --registry <registry.json> --typescript <bindings.ts>\n", stderr);
    return 2;
}

// Prints the reason for a failure together with the path, so the caller needs only the bool to
// choose its exit code.
bool write(const std::string& path, std::string_view content)
{
    auto written = pellix_storage::file::replace_file(path, content);
    if (!written)
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), written.error().error.display().c_str());
    return written.has_value();
}

} // namespace

int main(int argc, char** argv)
{
    std::string registry_path;
    std::string typescript_path;
    // Options are read as name and path pairs, and a repeated option keeps its last path.
    for (int at = 1; at + 1 < argc; at += 2) {
        const std::string_view option = argv[at];
        if (option == "--registry")
            registry_path = argv[at + 1];
        else if (option == "--typescript")
            typescript_path = argv[at + 1];
        else
            return usage();
    }
    // The program name counts too, so complete pairs make argc odd: two options give 5. With 4,
    // the loop stops before the last name because it has no value, and the parity check catches
    // that.
    if (argc % 2 == 0 || registry_path.empty() || typescript_path.empty())
        return usage();

    pellix_core::describe::TypeCollection types;
    auto commands = pellix_desktop_lib::commands::registry::command_bindings(types);
    if (!commands) {
        std::fprintf(stderr, "%s\n", commands.error().message().c_str());
        return 1;
    }
    // Rendered before the events are handed the same collection, so a type they add can appear in
    // the TypeScript but not in the registry.
    auto registry = pellix_core::json::to_text(
        pellix_desktop_lib::commands::registry::registry_node(types, *commands), pellix_core::json::Layout::Pretty);
    const auto events = pellix_desktop_lib::events::describe_ui_events(types);
    auto typescript = pellix_bindgen::typescript_bindings(types, *commands, events);
    if (!registry || !typescript) {
        std::fprintf(stderr, "%s\n", !registry ? registry.error().message().c_str() : typescript.error().message().c_str());
        return 1;
    }
    // Both texts exist before either file is touched, so a generation error leaves the old files
    // alone. If only the second write fails, the new registry stays on disk and the exit code is
    // 1.
    return write(registry_path, *registry + "\n") && write(typescript_path, *typescript) ? 0 : 1;
}
