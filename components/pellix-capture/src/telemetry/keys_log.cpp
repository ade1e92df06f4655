#include "pellix_capture/telemetry/keys_log.hpp"

#include <string>
#include <utility>

#include "pellix_capture/telemetry/telemetry_lines.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "telemetry/line_file.hpp"

namespace pellix_capture::telemetry {

using pellix_core::Result;

Result<std::shared_ptr<KeysLog>> KeysLog::create(
    const std::filesystem::path& path, std::shared_ptr<const pipeline::CapturePipeline> pipeline)
{
    LineFile file = PELLIX_TRY(LineFile::create(path));
    return std::shared_ptr<KeysLog>(new KeysLog(std::make_unique<LineFile>(std::move(file)), std::move(pipeline)));
}

KeysLog::KeysLog(std::unique_ptr<LineFile> file, std::shared_ptr<const pipeline::CapturePipeline> pipeline)
    : m_file(std::move(file))
    , m_pipeline(std::move(pipeline))
{
}

KeysLog::~KeysLog() = default;

void KeysLog::log_key_press(std::string_view text)
{
    std::optional<std::uint32_t> time = m_pipeline->clock_ms(pellix_core::time::host_time_ns());
    if (!time)
        return;
    const std::string line = key_line(KeyPress{std::string(text), *time});

    std::lock_guard guard(m_mutex);
    if (!m_file)
        return;
    // Flushed at once: a key press is rare, and a crash then loses none.
    auto written = m_file->write_line(line);
    if (written) {
        m_has_data = true;
        return;
    }
    if (!m_write_failed)
        pellix_core::log::warn(log_target, "could not write key data", {{"err", written.error().display()}});
    m_write_failed = true;
}

bool KeysLog::finish()
{
    std::lock_guard guard(m_mutex);
    if (!m_file)
        return m_has_data;
    if (auto closed = m_file->close(); !closed)
        pellix_core::log::warn(log_target, "could not finish key data", {{"err", closed.error().display()}});
    m_file.reset();
    return m_has_data;
}

} // namespace pellix_capture::telemetry
