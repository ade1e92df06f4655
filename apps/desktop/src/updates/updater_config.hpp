#pragma once

// The updater's settings as this build was configured (the CMake cache entries
// PELLIX_UPDATE_FEED_URL and PELLIX_UPDATE_PUBKEY; no feed address by default, so development
// builds never look for updates). Builds with PELLIX_TEST_HOOKS also take the feed address, the
// key and a certificate file to trust from PELLIX_UPDATE_FEED_URL, PELLIX_UPDATE_PUBKEY and
// PELLIX_UPDATE_CA_FILE; release builds read none of them.

#include "updates/updates.hpp"

namespace pellix_desktop_lib::updates {

UpdaterSettings configured_updater_settings();

} // namespace pellix_desktop_lib::updates
