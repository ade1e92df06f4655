#pragma once

// A file dialog for command tests, in place of the shell's GTK one.

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "commands/dialogs/file_dialog.hpp"

namespace pellix_desktop_lib::command_testing {

// Answers each choice with the next answer given to it, as a cancel once there is none left, and
// remembers what it was asked. Answers on the asking thread, before `choose` returns.
class ScriptedDialog final : public commands::dialogs::FileDialog {
public:
    void answer_next(std::optional<std::filesystem::path> answer)
    {
        std::lock_guard held(m_lock);
        m_answers.push_back(std::move(answer));
    }

    void choose(commands::dialogs::FileChoice choice, Chosen chosen) const override
    {
        std::optional<std::filesystem::path> answer;
        {
            std::lock_guard held(m_lock);
            m_asked.push_back(std::move(choice));
            if (!m_answers.empty()) {
                answer = std::move(m_answers.front());
                m_answers.pop_front();
            }
        }
        chosen(std::move(answer));
    }

    std::vector<commands::dialogs::FileChoice> asked() const
    {
        std::lock_guard held(m_lock);
        return m_asked;
    }

private:
    mutable std::mutex m_lock;
    mutable std::deque<std::optional<std::filesystem::path>> m_answers; // guarded by m_lock
    mutable std::vector<commands::dialogs::FileChoice> m_asked; // guarded by m_lock
};

} // namespace pellix_desktop_lib::command_testing
