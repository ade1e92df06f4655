#pragma once

// The keys log: one line of "keys.jsonl" per key press the media module's key monitor reports,
// stamped with the recording clock.
//
// Threads: log_key_press runs on the key monitor's thread, finish() on the recorder's; "keys lock"
// serialises them. The clock is read (under the pipeline lock) before "keys lock" is taken, so
// the two locks are never held together.
//
// Privacy: the file holds only shortcut texts, as the key monitor names them, and an empty text
// for any other key. Nothing of a key's text ever goes to the diagnostic log, not even on a
// failure.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_core/result.hpp"

namespace pellix_capture::telemetry {

class LineFile;

class KeysLog {
public:
    // Creates (or truncates) the file at `path`; the I/O error when it cannot.
    [[nodiscard]] static pellix_core::Result<std::shared_ptr<KeysLog>> create(
        const std::filesystem::path& path, std::shared_ptr<const pipeline::CapturePipeline> pipeline);

    KeysLog(const KeysLog&) = delete;
    KeysLog& operator=(const KeysLog&) = delete;
    ~KeysLog();

    // The body of the key callback. A press the clock gives no time for (before the session
    // started, while paused) is dropped; so is every press after finish(). A line the file does
    // not take is lost, and only the first such failure is logged.
    void log_key_press(std::string_view text);

    // Flushes and closes the file (a failure is logged as a warning) and tells whether it took at
    // least one line, that is whether the recording has key data. Calling it again gives the same
    // answer.
    bool finish();

private:
    KeysLog(std::unique_ptr<LineFile> file, std::shared_ptr<const pipeline::CapturePipeline> pipeline);

    // Guards what follows: "keys lock". An exception while holding it cannot leave a half line
    // behind (a line is written in one piece or cut back), so it needs no poisoned state.
    std::mutex m_mutex;
    std::unique_ptr<LineFile> m_file; // null once finished
    bool m_has_data = false;
    bool m_write_failed = false;

    std::shared_ptr<const pipeline::CapturePipeline> m_pipeline;
};

} // namespace pellix_capture::telemetry
