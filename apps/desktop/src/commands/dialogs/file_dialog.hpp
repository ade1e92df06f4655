#pragma once

// The desktop's dialog for picking one file to open, as the commands that ask the user for a
// file see it. The shell's dialog runs on the main loop; the command that asks is not held
// meanwhile, and neither is any thread: the answer comes as a call, once.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellix_desktop_lib::commands::dialogs {

struct FileFilter {
    std::string name;
    // Without the dot, matched in any case ("mp4" takes "CLIP.MP4").
    std::vector<std::string> extensions;
};

struct FileChoice {
    std::string title;
    std::vector<FileFilter> filters;
};

class FileDialog {
public:
    // The local path picked, or none when the user cancelled or picked something that is not a
    // local file.
    using Chosen = std::function<void(std::optional<std::filesystem::path>)>;

    virtual ~FileDialog() = default;

    // Shows the dialog and returns at once; `chosen` runs once, when the dialog is answered (the
    // shell's dialog answers on the main thread).
    virtual void choose(FileChoice choice, Chosen chosen) const = 0;
};

// "*.[mM][pP]4": a pattern of the extension that matches it in any case, as the file chooser's
// patterns are matched case by case.
std::string any_case_pattern(std::string_view extension);

} // namespace pellix_desktop_lib::commands::dialogs
