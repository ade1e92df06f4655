/*
 * Holds the parts of one recording and stops them step by step or, in the destructor, all at once;
 * stopping skips parts that are absent or already released.
 */
#include "pellix_capture/recorder/session_capture.hpp"

#include <utility>

namespace pellix_capture::recorder {

SessionCapture::SessionCapture(CaptureParts parts)
    : m_parts(std::move(parts))
{
}

SessionCapture::~SessionCapture()
{
    // Spelled out so that the order does not depend on how the members are declared: what feeds
    // the pipeline goes before the pipeline.
    m_parts.session.reset();
    m_parts.camera.reset();
    m_parts.device_source.reset();
    m_parts.pipeline.reset();
    m_parts.cursor.reset();
    m_parts.key_monitor.reset();
    m_parts.keys_log.reset();
}

pipeline::CapturePipeline& SessionCapture::pipeline()
{
    return *m_parts.pipeline;
}

bool SessionCapture::stop_cursor()
{
    return m_parts.cursor && m_parts.cursor->stop();
}

bool SessionCapture::stop_keys()
{
    // The monitor is released before the keys log is finished.
    m_parts.key_monitor.reset();
    return m_parts.keys_log && m_parts.keys_log->finish();
}

pellix_core::Result<void> SessionCapture::stop_stream()
{
    if (!m_parts.session)
        return {};
    return m_parts.session->stop();
}

void SessionCapture::stop_devices()
{
    m_parts.camera.reset();
    m_parts.device_source.reset();
}

} // namespace pellix_capture::recorder
