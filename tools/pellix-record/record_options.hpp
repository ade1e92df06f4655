#pragma once

// The command line of pellix-record, read into a recording request and a schedule.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "pellix_core/domain/capture_request.hpp"

namespace pellix_record {

// "--display main": the display the X server calls primary (else the first), found when recording.
struct MainDisplay { };

struct RecordOptions {
    pellix_core::domain::capture::RecordingRequest request;
    // Set for "--display main" and for "--area" without "--display".
    bool on_main_display = false;
    double seconds = 3;
    // Seconds after the start, and for how long.
    std::optional<double> pause_at;
    double pause_for = 0;
    // The data folder (settings, library, "Recordings"); a new temporary one when absent.
    std::optional<std::filesystem::path> into;
};

// The options after "record"; the text of the first problem otherwise.
std::variant<RecordOptions, std::string> parse_record_options(std::span<char*> arguments);

} // namespace pellix_record
