#pragma once

// An update service wired to a test release server and an install root in a scratch folder,
// recording every status it announces.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "update_fixtures.hpp"
#include "update_server.hpp"
#include "updates/updates.hpp"

namespace pellix_update_testing {

inline const std::string feed_path = "/updates/latest.json";
inline const std::string package_path = "/packages/pellix.tar";

class UpdateBed {
public:
    UpdateBed(const std::filesystem::path& folder, std::string running_version);

    pellix_desktop_lib::updates::UpdaterSettings settings() const;
    pellix_desktop_lib::updates::UpdateServices services();
    // A service with these settings; the bed outlives it.
    std::unique_ptr<pellix_desktop_lib::updates::Updates> make(pellix_desktop_lib::updates::UpdaterSettings settings);
    std::unique_ptr<pellix_desktop_lib::updates::Updates> make() { return make(settings()); }

    // A runnable package of `version` signed with "version:<version>", offered by the feed.
    void offer(const std::string& version, Response package = {});
    // The feed naming `version` and this signature; the package is served as given.
    void offer_signed(const std::string& version, const std::string& signature, Response package);
    std::string feed_text(const std::string& version, const std::string& signature) const;

    std::vector<pellix_desktop_lib::updates::UpdateStatus> announced() const;

    std::filesystem::path folder;
    std::filesystem::path root;
    std::filesystem::path mark;
    Certificate certificate;
    SigningKey key;
    std::unique_ptr<UpdateServer> server;
    std::string running_version;
    bool recorder_idle = true;
    std::vector<std::filesystem::path> restarts;

private:
    mutable std::mutex m_mutex;
    std::vector<pellix_desktop_lib::updates::UpdateStatus> m_announced; // guarded by m_mutex
};

} // namespace pellix_update_testing
