/*
 * Fills the updater's settings from compile-time definitions, each of which a non-empty
 * environment variable can replace where the test overrides are compiled in.
 */
#include "updates/updater_config.hpp"

#include <cstdlib>

namespace pellix_desktop_lib::updates {

namespace {

// A variable set to nothing counts as unset. Without the overrides `name` goes unused and the
// answer is always none.
std::optional<std::string> test_override([[maybe_unused]] const char* name)
{
#if PELLIX_UPDATE_TEST_OVERRIDES
    if (const char* value = std::getenv(name); value && *value != '\0')
        return std::string(value);
#endif
    return std::nullopt;
}

} // namespace

UpdaterSettings configured_updater_settings()
{
    UpdaterSettings settings;
    // The build's own version is a semantic version by construction (CMake's project VERSION).
    settings.running_version = parse_semantic_version(PELLIX_APP_VERSION).value_or(SemanticVersion{});
    const std::string built_feed = PELLIX_UPDATE_FEED_URL;
    settings.feed_url = test_override("PELLIX_UPDATE_FEED_URL");
    // An empty built-in address leaves the optional unset, which is what disables the service.
    if (!settings.feed_url && !built_feed.empty())
        settings.feed_url = built_feed;
    settings.public_key = test_override("PELLIX_UPDATE_PUBKEY").value_or(PELLIX_UPDATE_PUBKEY);
    // Feed and packages have separate options, so both need the certificate file.
    if (auto ca = test_override("PELLIX_UPDATE_CA_FILE")) {
        settings.feed_options.ca_file = *ca;
        settings.package_options.ca_file = *ca;
    }
    return settings;
}

} // namespace pellix_desktop_lib::updates
