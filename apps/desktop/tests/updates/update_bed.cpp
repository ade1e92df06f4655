/*
 * Builds the surroundings an Updates service needs: a TLS release server, a signing key and an
 * install root. settings() points the service at that server and key, and services() supplies
 * callbacks that record instead of acting. offer() packs, signs and serves a version, which the
 * service then finds through the feed.
 */
#include "update_bed.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pellix_update_testing {

namespace fs = std::filesystem;
using namespace pellix_desktop_lib::updates;

UpdateBed::UpdateBed(const fs::path& scratch, std::string running)
    : folder(scratch)
    , root(scratch / "install")
    , mark(scratch / "started.txt")
    , certificate(make_certificate(scratch, "server"))
    , key(make_signing_key(scratch, "release"))
    , running_version(std::move(running))
{
    // A constructor cannot use ASSERT macros, so a failed start is reported with ADD_FAILURE and
    // `server` stays null.
    auto started = UpdateServer::start(certificate.certificate, certificate.key);
    if (!started)
        ADD_FAILURE() << started.error();
    else
        server = std::move(*started);
    // Gives the running version its place in the install root, for example versions/1.0.0/bin.
    fs::create_directories(root / "versions" / running_version / "bin");
}

UpdaterSettings UpdateBed::settings() const
{
    UpdaterSettings settings;
    settings.running_version = *parse_semantic_version(running_version);
    settings.feed_url = server->url(feed_path);
    settings.public_key = key.configured;
    // The server's certificate is self-signed, so it is its own authority and has to be named for
    // both feed and package downloads.
    settings.feed_options.ca_file = certificate.certificate;
    settings.package_options.ca_file = certificate.certificate;
    return settings;
}

UpdateServices UpdateBed::services()
{
    // The callbacks read the bed at the time of the call, so a test can change recorder_idle
    // later. spawn_blocking runs its work inline, so that work is over when the call returns.
    return {
        .emit = [this](const UpdateStatus& status) -> pellix_core::Result<void> {
            std::lock_guard lock(m_mutex);
            m_announced.push_back(status);
            return {};
        },
        .recorder_idle = [this] { return recorder_idle; },
        .install_root = [this]() -> pellix_core::Result<fs::path> { return root; },
        .spawn_blocking = [](std::function<void()> work) { work(); },
        .restart = [this](const fs::path& executable) {
            // The real restart returns only when it fails, so the recording one must also answer
            // with an error.
            restarts.push_back(executable);
            return pellix_core::CoreError::platform("restarts are recorded in this test");
        },
    };
}

std::unique_ptr<Updates> UpdateBed::make(UpdaterSettings settings)
{
    return std::make_unique<Updates>(std::move(settings), services());
}

std::string UpdateBed::feed_text(const std::string& version, const std::string& signature) const
{
    return nlohmann::json{{"version", version}, {"notes", "Notes for " + version}, {"pubDate", "2026-12-01T00:00:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", server->url(package_path)}, {"signature", signature}}}}}}
        .dump();
}

void UpdateBed::offer_signed(const std::string& version, const std::string& signature, Response package)
{
    server->serve(feed_path, {.body = feed_text(version, signature)});
    server->serve(package_path, std::move(package));
}

void UpdateBed::offer(const std::string& version, Response package)
{
    // Only the body of the given response is replaced; its other fields reach the server as the
    // test set them.
    const fs::path file = make_package(folder, "pellix-" + version + ".tar", runnable_version(mark));
    package.body = read_whole(file);
    // The signature is made over the file whose bytes are served, with a trusted comment such as
    // "version:1.2.0". Tests that need a mismatch call offer_signed directly.
    offer_signed(version, sign(key, file, "version:" + version), std::move(package));
}

std::vector<UpdateStatus> UpdateBed::announced() const
{
    std::lock_guard lock(m_mutex);
    return m_announced;
}

} // namespace pellix_update_testing
