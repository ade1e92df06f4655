/*
 * Models the update status as a variant with one small struct per state, each with just the data
 * its state shows, and describes to the JSON layer how it is written. The field schemas name the
 * keys, the tagged schema pairs the alternatives with their names, and the wrapper schema lets the
 * event payload stand for the status inside it. Equality is defaulted throughout, so two statuses
 * are equal when they hold the same alternative with equal fields.
 */
#pragma once

// Where the application's self-update stands, as the tray, the settings page and the
// "update-changed" event show it: tagged by "state", variant names in lower camel case. `notes`
// and `progress` are always written, null when absent.

#include <optional>
#include <string>
#include <variant>

#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::updates {

namespace update_status {

// Set by the service's constructor when no feed is configured; while it is stored, checks and
// installations are both refused.
struct Disabled {
    friend bool operator==(const Disabled&, const Disabled&) = default;
};
// Also what the service reports as long as nothing has been stored.
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
};
// The end of a check whose offered version equals the running one in all parts, build metadata
// included.
struct UpToDate {
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
// Holds only what is shown; the release needed to install it is kept apart, as the service's
// pending release.
struct Available {
    std::string version;
    std::optional<std::string> notes;
    friend bool operator==(const Available&, const Available&) = default;
};
// Published with progress 0.0 when an installation begins, then again as the download advances.
struct Downloading {
    std::string version;
    // 0–1; a value that is not finite is written as null.
    std::optional<double> progress;
    friend bool operator==(const Downloading&, const Downloading&) = default;
};
// A restart into the update is allowed only in this state, and new checks are refused so that they
// do not overwrite it.
struct Ready {
    std::string version;
    std::optional<std::string> notes;
    friend bool operator==(const Ready&, const Ready&) = default;
};
// `message` is the whole text for the user. This state does not block another attempt.
struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
};

} // namespace update_status

// A type of its own rather than an alias, so the schema below can be specialised for it. The
// inherited constructors let any alternative convert to a status; a default-constructed one holds
// Disabled, the first.
struct UpdateStatus : std::variant<update_status::Disabled, update_status::Idle, update_status::Checking,
                          update_status::UpToDate, update_status::Available, update_status::Downloading,
                          update_status::Ready, update_status::Failed> {
    using variant::variant;
};

// The payload of "update-changed": the status itself.
struct UpdateChanged {
    UpdateStatus status;
    friend bool operator==(const UpdateChanged&, const UpdateChanged&) = default;
};

} // namespace pellix_desktop_lib::updates

namespace pellix_core::json {

inline constexpr std::string_view updates_module = "pellix_desktop_lib::updates";

// The quoted names are the JSON keys, so renaming a member does not change what the interface
// reads.
template <>
struct Schema<pellix_desktop_lib::updates::update_status::Available> {
    using Available = pellix_desktop_lib::updates::update_status::Available;
    static constexpr auto fields = std::tuple{required("version", &Available::version), required("notes", &Available::notes)};
};

template <>
struct Schema<pellix_desktop_lib::updates::update_status::Downloading> {
    using Downloading = pellix_desktop_lib::updates::update_status::Downloading;
    static constexpr auto fields =
        std::tuple{required("version", &Downloading::version), required("progress", &Downloading::progress)};
};

template <>
struct Schema<pellix_desktop_lib::updates::update_status::Ready> {
    using Ready = pellix_desktop_lib::updates::update_status::Ready;
    static constexpr auto fields = std::tuple{required("version", &Ready::version), required("notes", &Ready::notes)};
};

template <>
struct Schema<pellix_desktop_lib::updates::update_status::Failed> {
    using Failed = pellix_desktop_lib::updates::update_status::Failed;
    static constexpr auto fields = std::tuple{required("message", &Failed::message)};
};

// The tag sits beside the fields of the alternative: Downloading with version "1.2.3" and progress
// 0.25 becomes {"state":"downloading","version":"1.2.3","progress":0.25}.
template <>
struct TaggedSchema<pellix_desktop_lib::updates::UpdateStatus> {
    static constexpr TypeInfo info{"UpdateStatus", updates_module};
    static constexpr std::string_view tag = "state";
    static constexpr auto variants = [] {
        using namespace pellix_desktop_lib::updates::update_status;
        return std::tuple{
            alternative<Disabled>("Disabled", " This build has no release feed (development builds)."),
            alternative<Idle>("Idle"),
            alternative<Checking>("Checking"),
            alternative<UpToDate>("UpToDate"),
            alternative<Available>("Available", " A newer version exists and waits for the user (auto-install off)."),
            alternative<Downloading>("Downloading", " `progress` is 0–1, or `None` when the size is unknown."),
            alternative<Ready>("Ready", " Installed; takes effect after a restart."),
            alternative<Failed>("Failed"),
        };
    }();
};

template <>
struct WrapperSchema<pellix_desktop_lib::updates::UpdateChanged> {
    static constexpr TypeInfo info{
        "UpdateChanged", updates_module, " Pushed to the UI whenever the update status changes."};
    static constexpr auto member = &pellix_desktop_lib::updates::UpdateChanged::status;
};

} // namespace pellix_core::json
