/*
 * Passes export progress on to a callback, thinned out to steps worth showing, and returns its
 * answer so that the caller can cancel.
 */
#include "export/export_reporter.hpp"

#include <algorithm>

namespace pellix_bridge::exporting {

bool ExportReporter::frame_done(std::size_t done, std::size_t total)
{
    if (m_callback == nullptr || total == 0)
        return true;
    const double fraction = static_cast<double>(done) / static_cast<double>(total);
    // A step held back answers true, so a cancel can only come with a reported fraction.
    if (fraction < 1 && fraction - m_last < 0.005)
        return true;
    m_last = fraction;
    return m_callback(std::clamp(fraction, 0.0, 1.0), m_context);
}

void ExportReporter::finish()
{
    if (m_callback == nullptr)
        return;
    m_last = 1.0;
    m_callback(1.0, m_context);
}

} // namespace pellix_bridge::exporting
