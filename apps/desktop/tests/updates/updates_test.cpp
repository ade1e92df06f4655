/*
 * Drives the update service against a local HTTPS server and checks the statuses it returns, the
 * requests it makes and what it leaves on disk. An UpdateBed supplies the feed, the signed
 * packages, the settings and the install root, and records announcements and restarts. Passing
 * true to check_release_feed installs a found update at once; passing false leaves it pending for
 * install_pending_update. Where a test needs the service caught in the middle of its work, the
 * server stalls a response while a second thread waits for it.
 */
#include "updates/updates.hpp"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "pellix_core/json/json.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "updates/minisign.hpp"
#include "updates/package_install.hpp"
#include "update_bed.hpp"

namespace pellix_desktop_lib::updates {
namespace {

namespace fs = std::filesystem;
using pellix_testing::ScratchFolder;
using pellix_update_testing::feed_path;
using pellix_update_testing::package_path;
using pellix_update_testing::Response;
using pellix_update_testing::UpdateBed;

// Comparing the JSON text pins field names and the set of fields as well as values, and makes a
// failed expectation readable. The dereference relies on the status being serializable.
std::string text_of(const UpdateStatus& status)
{
    return *pellix_core::json::to_text(status);
}

std::vector<std::string> texts_of(const std::vector<UpdateStatus>& statuses)
{
    std::vector<std::string> texts;
    for (const auto& status : statuses)
        texts.push_back(text_of(status));
    return texts;
}

// The warnings of the update service while it lives.
class UpdateWarnings : public pellix_core::log::Sink {
public:
    void write(const pellix_core::log::Record& record) override
    {
        // Records of other targets and levels are dropped, so a test can compare the whole list
        // with exactly the warnings it expects.
        if (record.target != log_target || record.level != pellix_core::log::Level::Warn)
            return;
        // The service may log from a worker thread while the test reads, so both sides take the
        // lock, and messages() hands out a copy.
        std::lock_guard lock(m_mutex);
        m_messages.emplace_back(record.message);
    }
    std::vector<std::string> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

bool current_points_at(const fs::path& root, const std::string& version)
{
    std::error_code error;
    // The link must hold the relative target `versions/<version>`; an absolute one does not match.
    // When there is no link, read_symlink sets the error and returns an empty path, which compares
    // unequal.
    return fs::read_symlink(root / "current", error) == fs::path("versions") / version;
}

// Nothing of the offered version on disk, the link untouched.
void expect_nothing_installed(const fs::path& root, const std::string& version)
{
    EXPECT_FALSE(fs::exists(root / "versions" / version));
    EXPECT_FALSE(fs::exists(root / "versions" / (version + ".tmp")));
    // is_symlink looks at the link itself, so a dangling `current` is caught too; exists() would
    // follow it and report nothing there.
    EXPECT_FALSE(fs::is_symlink(root / "current"));
}

TEST(UpdateService, StartsIdleWithAFeedAndDisabledWithoutOneThatFetchesNothing)
{
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.0.0");
    bed.offer("1.2.0");
    const auto with_feed = bed.make();
    EXPECT_EQ(text_of(with_feed->status_now()), R"({"state":"idle"})");

    auto settings = bed.settings();
    settings.feed_url.reset();
    const auto without_feed = bed.make(settings);
    EXPECT_EQ(text_of(without_feed->status_now()), R"({"state":"disabled"})");
    EXPECT_EQ(text_of(without_feed->check_release_feed(true)), R"({"state":"disabled"})");
    EXPECT_EQ(text_of(without_feed->install_pending_update()), R"({"state":"disabled"})");
    // The first service had a feed and was only asked for its status, so the zero also shows that
    // creating a service fetches nothing.
    EXPECT_EQ(bed.server->requests(feed_path), 0);
}

// A package of several hundred 64 KiB pieces, with its length announced or not.
class Installing : public testing::TestWithParam<bool> {};

// Runs the whole path from check to switched link in one call, once with a Content-Length and once
// with chunked transfer. The two differ only in the progress that can be announced.
TEST_P(Installing, AutoInstallAnnouncesCheckingDownloadingAndReadyAndSwitchesCurrent)
{
    const bool announce_length = GetParam();
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.0.0");
    auto entries = pellix_update_testing::runnable_version(bed.mark);
    // The payload is 3 << 20 bytes, or 3 MiB. That makes 48 pieces of 64 KiB, enough for progress
    // to move through many steps.
    entries.push_back({"share/payload.bin", pellix_update_testing::PackageEntry::Type::File, std::string(3 << 20, 'x'), 0644});
    const fs::path file = pellix_update_testing::make_package(scratch.path(), "big.tar", entries);
    bed.offer_signed("1.2.0", pellix_update_testing::sign(bed.key, file, "timestamp:1 version:1.2.0"),
        {.body = pellix_update_testing::read_whole(file), .announce_length = announce_length});
    const auto updates = bed.make();

    EXPECT_EQ(text_of(updates->check_release_feed(true)), R"({"state":"ready","version":"1.2.0","notes":"Notes for 1.2.0"})");

    const auto announced = texts_of(bed.announced());
    // An assertion rather than an expectation, because the lines below index into the list.
    ASSERT_GE(announced.size(), 3u);
    EXPECT_EQ(announced.front(), R"({"state":"checking"})");
    EXPECT_EQ(announced[1], R"({"state":"downloading","version":"1.2.0","progress":0.0})");
    EXPECT_EQ(announced.back(), R"({"state":"ready","version":"1.2.0","notes":"Notes for 1.2.0"})");
    std::vector<double> progress;
    for (const auto& status : bed.announced()) {
        // A status without progress becomes -1, which fails the order check in one branch and the
        // comparison with 0.0 in the other.
        if (const auto* downloading = std::get_if<update_status::Downloading>(&status))
            progress.push_back(downloading->progress.value_or(-1));
    }
    if (announce_length) {
        // At most 21 statuses: the initial 0.0 and one for each twentieth up to 1.0. Announcing
        // every one of the 48 or more pieces would exceed this.
        EXPECT_LE(progress.size(), 21u);
        EXPECT_GE(progress.size(), 10u) << "one status per twentieth of 3 MiB in 64 KiB pieces";
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 1.0);
    } else {
        // With no length there is no fraction to compute, so the initial 0.0 remains the only
        // downloading status.
        EXPECT_EQ(progress, std::vector<double>{0.0});
    }
    EXPECT_TRUE(fs::is_regular_file(bed.root / "versions" / "1.2.0" / "share" / "payload.bin"));
    EXPECT_TRUE(current_points_at(bed.root, "1.2.0"));
    EXPECT_TRUE(fs::is_directory(bed.root / "versions" / "1.0.0")) << "the running version stays";
    // A successful install clears the pending update; a failed one keeps it, as BadPackages
    // checks.
    EXPECT_FALSE(updates->pending());
}

// Bool() supplies false and true, and the lambda turns each into a readable suffix, so a failure
// names the transfer mode.
INSTANTIATE_TEST_SUITE_P(LengthAnnouncedOrNot, Installing, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "KnownSize" : "UnknownSize"; });

TEST(UpdateService, AutoInstallOffOffersTheUpdateThenInstallsItWithoutAskingTheFeedAgain)
{
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.0.0");
    bed.offer("1.2.0");
    const auto updates = bed.make();

    EXPECT_EQ(text_of(updates->check_release_feed(false)), R"({"state":"available","version":"1.2.0","notes":"Notes for 1.2.0"})");
    // The check reads only the feed; the package is not requested until the install is asked for.
    EXPECT_EQ(bed.server->requests(package_path), 0);
    EXPECT_EQ(text_of(updates->install_pending_update()), R"({"state":"ready","version":"1.2.0","notes":"Notes for 1.2.0"})");
    // Still one feed request: the install uses the release remembered from the check.
    EXPECT_EQ(bed.server->requests(feed_path), 1);
    EXPECT_EQ(bed.server->requests(package_path), 1);
    EXPECT_TRUE(current_points_at(bed.root, "1.2.0"));

    // Ready holds until the restart: neither a check nor an install asks anything again.
    EXPECT_EQ(text_of(updates->check_release_feed(true)), R"({"state":"ready","version":"1.2.0","notes":"Notes for 1.2.0"})");
    EXPECT_EQ(text_of(updates->install_pending_update()), R"({"state":"ready","version":"1.2.0","notes":"Notes for 1.2.0"})");
    EXPECT_EQ(bed.server->requests(feed_path), 1);
    EXPECT_EQ(bed.server->requests(package_path), 1);
}

// With nothing pending, an install has to ask the feed itself. The same service is used twice to
// show that `upToDate` is not final: once the feed offers 1.3.0, the next call installs it.
TEST(UpdateService, InstallWithNothingPendingChecksAndInstallsOrIsUpToDate)
{
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.2.0");
    bed.offer("1.2.0");
    const auto updates = bed.make();
    EXPECT_EQ(text_of(updates->install_pending_update()), R"({"state":"upToDate"})");
    bed.offer("1.3.0");
    EXPECT_EQ(text_of(updates->install_pending_update()), R"({"state":"ready","version":"1.3.0","notes":"Notes for 1.3.0"})");
}

// An update is any version that differs from the running one, not just a higher one, so a feed can
// also take users back to an earlier release.
TEST(UpdateService, AnyOtherVersionIsOfferedLowerOnesAndOtherBuildMetadataToo)
{
    struct Case {
        const char* name;
        const char* running;
        const char* offered;
        bool offered_as_update;
    };
    // Semantic versioning ignores build metadata when ordering, so 1.3.0 and 1.3.0+build.7 rank
    // equal there. The row that offers one to the other holds only if the comparison includes the
    // metadata.
    const Case cases[] = {
        {"higher", "1.2.0", "1.3.0", true},
        {"lower", "1.3.0", "1.2.0", true},
        {"equal", "1.3.0", "1.3.0", false},
        {"other build metadata", "1.3.0", "1.3.0+build.7", true},
        {"same build metadata", "1.3.0+build.7", "1.3.0+build.7", false},
        {"pre-release", "1.3.0", "1.3.0-beta.1", true},
    };
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.0.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bed.offer(c.offered);
        auto settings = bed.settings();
        settings.running_version = *parse_semantic_version(c.running);
        // Each case gets a new service with its own running version. As the checks below pass
        // false, nothing is installed that could affect the next case.
        const auto updates = bed.make(settings);
        // Doubled braces are fmt's escape for literal ones; the two single pairs take the version.
        const std::string expected = c.offered_as_update
            ? fmt::format(R"({{"state":"available","version":"{}","notes":"Notes for {}"}})", c.offered, c.offered)
            : std::string(R"({"state":"upToDate"})");
        EXPECT_EQ(text_of(updates->check_release_feed(false)), expected);
    }
}

// The package response is stalled, which keeps the service in its download for as long as the test
// needs. Each call made meanwhile must return the current status at once instead of queuing or
// starting a second install.
TEST(UpdateService, WhileWorkRunsChecksAndInstallsAnswerItsStatusAndStartNothing)
{
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.0.0");
    bed.offer("1.2.0", {.stall = true});
    const auto updates = bed.make();

    // This call blocks until the install ends, so it needs a thread of its own. The launch policy
    // is explicit because a deferred call would not start until get(), and the wait below would
    // time out.
    auto installing = std::async(std::launch::async, [&] { return updates->check_release_feed(true); });
    // Once the package request has arrived, the service is past `checking` and cannot finish
    // before the release, so the status compared below is stable.
    ASSERT_TRUE(bed.server->wait_for_requests(package_path, 1));
    const std::string downloading = R"({"state":"downloading","version":"1.2.0","progress":0.0})";
    EXPECT_EQ(text_of(updates->check_release_feed(true)), downloading);
    EXPECT_EQ(text_of(updates->check_release_feed(false)), downloading);
    EXPECT_EQ(text_of(updates->install_pending_update()), downloading);
    // The update is already pending during its download, which is why it can be dereferenced and
    // passed back in.
    EXPECT_EQ(text_of(updates->download_and_install_update(*updates->pending())), downloading);
    // Must come before get(), which would otherwise wait for a response that is still held back.
    bed.server->release_stalled();

    EXPECT_EQ(text_of(installing.get()), R"({"state":"ready","version":"1.2.0","notes":"Notes for 1.2.0"})");
    EXPECT_EQ(bed.server->requests(feed_path), 1);
    EXPECT_EQ(bed.server->requests(package_path), 1);
}

TEST(UpdateService, TwoChecksAtOnceAskTheFeedOnce)
{
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.0.0");
    bed.offer("1.2.0");
    // Replaces the feed just offered with a stalled copy. Its signature is never used, because
    // both checks pass false and so install nothing.
    bed.server->serve(feed_path, {.body = bed.feed_text("1.2.0", "unused"), .stall = true});
    const auto updates = bed.make();

    auto first = std::async(std::launch::async, [&] { return updates->check_release_feed(false); });
    // Makes sure the first check is in flight before the second begins; without it, either could
    // be the one that reaches the feed.
    ASSERT_TRUE(bed.server->wait_for_requests(feed_path, 1));
    EXPECT_EQ(text_of(updates->check_release_feed(false)), R"({"state":"checking"})");
    bed.server->release_stalled();
    EXPECT_EQ(text_of(first.get()), R"({"state":"available","version":"1.2.0","notes":"Notes for 1.2.0"})");
    EXPECT_EQ(bed.server->requests(feed_path), 1);
}

// Each case points a new service at one bad address or feed and expects the exact failure text.
// Cases with a `feed` have it served at the address's path first; the others rely on the address
// alone. `logged` separates failures of a request or its content, which leave a warning, from
// addresses refused beforehand.
TEST(UpdateService, BadFeedsFailTheCheckWithTheirText)
{
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.0.0");
    bed.offer("1.2.0");
    const std::string http_address = "http://127.0.0.1:9/updates/latest.json";
    struct Case {
        const char* name;
        std::string address;
        std::optional<Response> feed;
        bool trust_the_certificate;
        std::string message;
        bool logged;
    };
    const Case cases[] = {
        // Refused before any request, unlogged.
        {"http address", http_address, std::nullopt, true,
            "The update feed must be fetched over https, not http: " + http_address, false},
        {"unparsable address", "https://[127.0.0.1/latest.json", std::nullopt, true,
            "bad update feed https://[127.0.0.1/latest.json: Bad IPv6 address", false},
        // Asked, and failed.
        {"redirect to http", bed.server->url("/moved"), Response{.redirect = http_address}, true,
            "Couldn't check for updates: Protocol \"http\" not supported or disabled in libcurl", true},
        {"untrusted certificate", bed.server->url(feed_path), std::nullopt, false,
            "Couldn't check for updates: SSL certificate problem: self-signed certificate", true},
        {"not JSON", bed.server->url("/garbled"), Response{.body = "<html>"}, true,
            "Couldn't check for updates: the feed is not JSON: parse error at line 1, column 1: syntax error while "
            "parsing value - invalid literal; last read: '<'", true},
        {"no entry for this platform", bed.server->url("/other-platform"),
            Response{.body = R"({"version":"1.2.0","notes":null,"platforms":{"darwin-aarch64":{"url":"https://x","signature":"s"}}})"},
            true, "Couldn't check for updates: the feed offers nothing for linux-x86_64", true},
        {"no version", bed.server->url("/no-version"), Response{.body = R"({"platforms":{}})"}, true,
            "Couldn't check for updates: the feed's release has no text `version`", true},
        {"missing feed", bed.server->url("/absent.json"), std::nullopt, true,
            "Couldn't check for updates: The requested URL returned error: 404", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.feed)
            bed.server->serve(std::string(c.address.substr(c.address.find('/', 8))), *c.feed);
        auto settings = bed.settings();
        settings.feed_url = c.address;
        // Without the CA file nothing vouches for the server's self-signed certificate, so the TLS
        // handshake fails.
        if (!c.trust_the_certificate)
            settings.feed_options.ca_file.reset();
        auto warnings = std::make_shared<UpdateWarnings>();
        // A new sink for each case keeps earlier warnings out of the comparison, and it is
        // installed before the service exists so that nothing is missed.
        const pellix_core::log::ScopedSink listening(warnings);
        const auto updates = bed.make(settings);
        // The expected text passes through the same serializer, so quotes inside a message, such
        // as those around \"http\", are escaped alike on both sides.
        EXPECT_EQ(text_of(updates->check_release_feed(true)), text_of(update_status::Failed{c.message}));
        EXPECT_EQ(warnings->messages(), c.logged ? std::vector<std::string>{"update check failed"} : std::vector<std::string>{});
        EXPECT_FALSE(updates->pending());
    }
}

} // namespace
} // namespace pellix_desktop_lib::updates

namespace pellix_desktop_lib::updates {
namespace {

// The signature's faults and the entries' faults, each family in a test of its own.
enum class Fault { Signature, Entries };
// The parameter picks the family of cases, so the two families run and fail separately while
// sharing one test body.
class BadPackages : public testing::TestWithParam<Fault> {};

// Offers one bad package after another and checks three things for each: the install fails with
// the right reason, nothing stays on disk, and the update remains pending so that it can be
// retried without a new check.
TEST_P(BadPackages, FailTheInstallLeaveNothingAndStayPendingForARetry)
{
    using pellix_update_testing::PackageEntry;
    using pellix_update_testing::SignatureKind;
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.0.0");
    const auto good_entries = pellix_update_testing::runnable_version(bed.mark);
    const fs::path good = pellix_update_testing::make_package(scratch.path(), "good.tar", good_entries);
    const std::string good_body = pellix_update_testing::read_whole(good);
    const std::string good_signature = pellix_update_testing::sign(bed.key, good, "version:1.2.0");
    const auto other_key = pellix_update_testing::make_signing_key(scratch.path(), "other");

    // A package with one more entry, signed as it is, so only the entry is at fault.
    const auto signed_with_entry = [&](const char* name, PackageEntry entry) {
        // Works on a copy, so the added entry does not leak into the next package. The signature
        // uses the configured key and names the offered version, so verification passes and the
        // entry itself has to be refused.
        auto entries = good_entries;
        entries.push_back(std::move(entry));
        const fs::path file = pellix_update_testing::make_package(scratch.path(), name, entries);
        return std::pair{pellix_update_testing::read_whole(file), pellix_update_testing::sign(bed.key, file, "version:1.2.0")};
    };
    std::string flipped = good_body;
    // Flips a single bit and keeps the length, so the damage shows only in the content and not in
    // the size.
    flipped[600] = static_cast<char>(flipped[600] ^ 0x01);
    std::string edited_comment = good_signature;
    // 13 is the length of `version:1.2.0`. The file's own signature still matches after this edit;
    // only the global signature, which covers the trusted comment, can reveal it.
    edited_comment.replace(edited_comment.find("version:1.2.0"), 13, "version:1.2.9");

    struct Case {
        const char* name;
        std::string body;
        std::string signature;
        std::string error;
    };
    // Only the family's fixtures are made.
    std::vector<Case> cases;
    if (GetParam() == Fault::Signature) {
        cases = {
        // The signature.
        {"a flipped byte", flipped, good_signature, "the package does not match its signature"},
        {"another key", good_body, pellix_update_testing::sign(other_key, good, "version:1.2.0"),
            "the package was signed with another key"},
        {"an edited trusted comment", good_body, edited_comment,
            "the signature's trusted comment does not match its global signature"},
        {"a legacy signature", good_body, pellix_update_testing::sign(bed.key, good, "version:1.2.0", SignatureKind::Legacy),
            "the signature is of the legacy kind, which signs the whole file; sign with prehashing"},
        {"a comment naming another version", good_body, pellix_update_testing::sign(bed.key, good, "version:1.1.0"),
            std::string(signed_version_required)},
        {"a comment naming no version", good_body, pellix_update_testing::sign(bed.key, good, "timestamp:1"),
            std::string(signed_version_required)},
        {"no signature", good_body, "", "the signature is not a minisign signature"},
        };
    } else {
        cases = {
        // The entries, validly signed.
        [&] {
            auto [body, signature] = signed_with_entry("dotdot.tar", {"../escaped", PackageEntry::Type::File, "x"});
            return Case{"an entry with ..", body, signature, "the package holds a path with \"..\": ../escaped"};
        }(),
        [&] {
            // The path lies in the scratch folder, where the loop below looks for a file written
            // by mistake.
            const std::string absolute = (scratch.path() / "absolute").string();
            auto [body, signature] = signed_with_entry("absolute.tar", {absolute, PackageEntry::Type::File, "x"});
            return Case{"an absolute path", body, signature, "the package holds an absolute path: " + absolute};
        }(),
        [&] {
            auto [body, signature] = signed_with_entry("device.tar", {"bin/null", PackageEntry::Type::CharacterDevice, "", 0666});
            return Case{"a device node", body, signature, "the package holds a special file: bin/null"};
        }(),
        [&] {
            // Holds a single folder and no program: it is validly signed and well formed, yet
            // there is nothing to run.
            const fs::path file = pellix_update_testing::make_package(
                scratch.path(), "empty.tar", {{"share", PackageEntry::Type::Folder, "", 0755}});
            return Case{"no bin/pellix", pellix_update_testing::read_whole(file),
                pellix_update_testing::sign(bed.key, file, "version:1.2.0"), "the package holds no executable bin/pellix"};
        }(),
        };
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bed.offer_signed("1.2.0", c.signature, {.body = c.body});
        const auto updates = bed.make();
        EXPECT_EQ(text_of(updates->check_release_feed(true)), text_of(update_status::Failed{"Couldn't install Pellix 1.2.0: " + c.error}));
        expect_nothing_installed(bed.root, "1.2.0");
        EXPECT_FALSE(fs::exists(scratch.path() / "absolute"));
        // From a version's folder under `versions`, `../escaped` would land exactly here.
        EXPECT_FALSE(fs::exists(bed.root / "versions" / "escaped"));
        // An assertion, because the next line dereferences the pending update.
        ASSERT_TRUE(updates->pending());
        EXPECT_EQ(updates->pending()->version, "1.2.0");

        // A retry takes the same update, signature and all, without a new check: it succeeds
        // once the server sends the signed bytes, and fails alike while the update is bad.
        const int feed_requests = bed.server->requests(feed_path);
        // True only for the flipped byte, the one case that pairs the good signature with a
        // different body. In the other cases the signature or the signed content is at fault, so
        // sending the bytes again cannot help.
        const bool only_the_bytes_were_wrong = c.signature == good_signature;
        // The signature in the feed stays the same and the feed is not read again, so the retry
        // depends on the signature the service kept.
        bed.offer_signed("1.2.0", c.signature, {.body = only_the_bytes_were_wrong ? good_body : c.body});
        const std::string retried = text_of(updates->install_pending_update());
        EXPECT_EQ(bed.server->requests(feed_path), feed_requests);
        if (only_the_bytes_were_wrong) {
            EXPECT_EQ(retried, R"({"state":"ready","version":"1.2.0","notes":"Notes for 1.2.0"})");
            EXPECT_TRUE(current_points_at(bed.root, "1.2.0"));
            // The cases share one install root, so a successful retry must be undone before the
            // next case expects to find nothing installed. remove() deletes the link itself, not
            // the folder it points to.
            fs::remove(bed.root / "current");
            fs::remove_all(bed.root / "versions" / "1.2.0");
        } else {
            EXPECT_EQ(retried, text_of(update_status::Failed{"Couldn't install Pellix 1.2.0: " + c.error}));
            expect_nothing_installed(bed.root, "1.2.0");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ByFault, BadPackages, testing::Values(Fault::Signature, Fault::Entries),
    [](const testing::TestParamInfo<Fault>& info) { return info.param == Fault::Signature ? "Signature" : "Entries"; });

// The key and the install root are checked before the download starts. All cases therefore end
// with the install failure text, an untouched root and no package request, although the feed
// itself is sound.
TEST(UpdateService, WithoutAUsableKeyOrInstallRootEveryInstallFails)
{
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.0.0");
    bed.offer("1.2.0");
    struct Case {
        const char* name;
        std::string key;
        bool managed_root;
        std::string error;
    };
    const Case cases[] = {
        {"no key", "", true, "no update public key is configured"},
        {"a key that is not base64", "not base64!", true, "the update public key is not base64"},
        {"a key file of one line", "dW50cnVzdGVkIGNvbW1lbnQ6IG9ubHkgb25lIGxpbmU=", true,
            "the update public key is not a minisign public key"},
        {"not installed by the updater", bed.key.configured, false, std::string(not_installed_by_updater)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = bed.settings();
        settings.public_key = c.key;
        auto services = bed.services();
        // Looks up the install root of the running test program, which does not lie in a version
        // folder and so gives the error expected in the table.
        if (!c.managed_root)
            services.install_root = [] { return running_install_root(); };
        Updates updates(settings, services);
        EXPECT_EQ(text_of(updates.check_release_feed(true)), text_of(update_status::Failed{"Couldn't install Pellix 1.2.0: " + c.error}));
        expect_nothing_installed(bed.root, "1.2.0");
        // The server is shared by all the cases, so a zero here also covers the cases before this
        // one.
        EXPECT_EQ(bed.server->requests(package_path), 0) << "nothing is fetched that cannot be checked or installed";
    }
}

// Walks one service from idle through available to ready and asks for a restart at each stage. The
// lack of a ready update is reported before a busy recorder, so `stop_recording_first` appears
// only when stopping would actually help.
TEST(UpdateService, RestartIsRefusedUnlessAnUpdateIsReadyAndTheRecorderIdle)
{
    ScratchFolder scratch;
    UpdateBed bed(scratch.path(), "1.0.0");
    bed.offer("1.2.0");
    const auto updates = bed.make();
    EXPECT_EQ(updates->restart_into_update(), std::string(no_update_waiting)) << "idle";
    // Called only to bring the service to `available`; the returned status is deliberately
    // discarded.
    static_cast<void>(updates->check_release_feed(false));
    EXPECT_EQ(updates->restart_into_update(), std::string(no_update_waiting)) << "available";
    bed.recorder_idle = false;
    EXPECT_EQ(updates->restart_into_update(), std::string(no_update_waiting)) << "available and paused";
    static_cast<void>(updates->install_pending_update());
    EXPECT_EQ(updates->restart_into_update(), std::string(stop_recording_first)) << "ready and paused";
    // The refused attempts must not have reached the restart function at all.
    EXPECT_TRUE(bed.restarts.empty());
    bed.recorder_idle = true;
    // The bed's restart records the path and answers with an error instead of replacing the
    // process, so the test carries on and can also see how that error is worded for the user.
    EXPECT_EQ(updates->restart_into_update(), "Couldn't restart into Pellix 1.2.0: restarts are recorded in this test");
    // The path goes through `current` and not `versions/1.2.0`, so the program started is whatever
    // the switched link points to.
    EXPECT_EQ(bed.restarts, std::vector<fs::path>{bed.root / "current" / "bin" / "pellix"});
}

} // namespace
} // namespace pellix_desktop_lib::updates
