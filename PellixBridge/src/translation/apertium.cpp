/*
 * Runs the apertium program as a child process, once to list its modes and once for each
 * translation. A failed listing is logged and gives an empty list, whereas a failed translation
 * reaches the caller as an error. Both take their failure text from the child's standard error
 * through failure_message.
 */
#include "translation/apertium.hpp"

#include <array>

#include "pellix_core/log/log.hpp"
#include "platform/process/run_child.hpp"

namespace pellix_bridge::translation {
namespace {

using pellix_core::CoreError;
using platform::process::ChildEnd;
using platform::process::ChildOutcome;

constexpr std::string_view log_target = "pellix_bridge::translation";
constexpr std::string_view generic_failure = "translation failed";
// What Apertium wrote before it hung says nothing about why it hung.
constexpr std::string_view timed_out_message = "translation did not finish in time";

// Skips leading blank lines and trims the line it finds: "\n Error: x \r\nmore" gives "Error: x".
// Text of nothing but white space gives an empty string, which failure_message replaces with the
// generic text.
std::string first_line(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    text.remove_prefix(start);
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string failure_message(const ChildOutcome& outcome)
{
    std::string line = first_line(outcome.errors);
    return line.empty() ? std::string(generic_failure) : line;
}

} // namespace

std::vector<Mode> installed_modes()
{
    const std::array<std::string, 2> arguments{"apertium", "-l"};
    auto outcome = platform::process::run_child(arguments, {}, listing_time_limit);
    // Failing to run the program at all is logged at debug level only; a run that ended badly is a
    // warning.
    if (!outcome) {
        pellix_core::log::debug(log_target, "apertium is not available", {{"err", outcome.error().display()}});
        return {};
    }
    if (outcome->end != ChildEnd::Exited || outcome->exit_code != 0) {
        pellix_core::log::warn(log_target, "apertium could not list its modes", {{"err", failure_message(*outcome)}});
        return {};
    }
    return parse_modes(outcome->output);
}

pellix_core::Result<std::string> run_translation(
    const Mode& mode, std::string_view document, std::chrono::milliseconds limit)
{
    // The mode is the last argument and was checked to be a plain pair name; the texts travel only
    // on standard input.
    const std::array<std::string, 5> arguments{"apertium", "-u", "-f", "html-noent", mode.name};
    ChildOutcome outcome = PELLIX_TRY(platform::process::run_child(arguments, document, limit));
    // A non-zero exit code and death by a signal both leave the switch for the shared error below;
    // a timeout returns its own message.
    switch (outcome.end) {
    case ChildEnd::Exited:
        // A member is not moved implicitly on return, so the move spares a copy of the output.
        if (outcome.exit_code == 0)
            return std::move(outcome.output);
        break;
    case ChildEnd::Signalled:
        break;
    case ChildEnd::TimedOut:
        pellix_core::log::warn(log_target, "apertium ran out of time and was stopped",
            {{"mode", mode.name}, {"limit_ms", std::to_string(limit.count())}});
        return std::unexpected(CoreError::platform(std::string(timed_out_message)));
    }
    return std::unexpected(CoreError::platform(failure_message(outcome)));
}

} // namespace pellix_bridge::translation
