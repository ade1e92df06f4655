/*
 * Turns amounts of work into rising fractions for the caller's callback, if there is one.
 */
#include "speech/progress_report.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_bridge::speech {

void ProgressReport::advance(double done, double total)
{
    // Written as a negation so that a total that is not a number is refused too.
    if (!(total > 0) || !std::isfinite(total) || std::isnan(done))
        return;
    const double fraction = std::clamp(done / total, 0.0, 1.0);
    if (fraction <= m_last)
        return;
    m_last = fraction;
    report(fraction);
}

void ProgressReport::complete()
{
    m_last = 1.0;
    report(1.0);
}

void ProgressReport::report(double fraction) const
{
    if (m_callback != nullptr)
        m_callback(fraction, m_context);
}

} // namespace pellix_bridge::speech
