/*
 * Hands the recovered titles to the first caller by swapping in an empty list under the lock.
 */
#include "state/recovered_titles.hpp"

#include <utility>

namespace pellix_desktop_lib::state {

std::vector<std::string> RecoveredTitles::take()
{
    auto guard = m_mutex.lock();
    return std::exchange(m_titles, {});
}

} // namespace pellix_desktop_lib::state
