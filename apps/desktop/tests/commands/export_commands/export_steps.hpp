#pragma once

// Steps the export command tests share: the arguments of an export, the export events of one
// recording as the application published them, and following an export to its end with the
// main loop turning.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/command_app.hpp"
#include "pellix_testing/main_loop.hpp"

namespace pellix_desktop_lib::command_testing {

// The options of the export sheet's first choice: an H.264 MP4, 720 pixels high, 30 fps.
inline constexpr std::string_view small_mp4 =
    R"({"format":"mp4","resolution":"p720","fps":30,"quality":"standard","burnInCaptions":null,"captionFiles":false})";

inline std::string export_arguments(std::string_view id, std::string_view settings)
{
    return fmt::format(R"({{"id":"{}","settings":{}}})", id, settings);
}

// The file's URI as the file manager and the clipboard get it; empty for a relative path.
inline std::string file_uri(const std::filesystem::path& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text(uri != nullptr ? uri : "");
    g_free(uri);
    return text;
}

inline std::string path_argument(std::string_view path)
{
    return nlohmann::json{{"path", std::string(path)}}.dump();
}

struct ExportEvent {
    std::string type;
    // exportProgress's fraction, exportFinished's file, exportFailed's message.
    double progress = 0;
    std::string path;
    std::string message;
    // Its place among all the events the application published.
    std::size_t index = 0;
};

inline bool export_ended(const std::vector<ExportEvent>& events)
{
    return !events.empty() && events.back().type != "exportProgress";
}

// The export events of `id` among the first `count` events of the list, in order.
inline std::vector<ExportEvent> export_events_of(
    const std::vector<std::string>& events, std::string_view id, std::size_t count = SIZE_MAX)
{
    std::vector<ExportEvent> found;
    for (std::size_t index = 0; index < events.size() && index < count; ++index) {
        const nlohmann::json event = nlohmann::json::parse(events[index], nullptr, false);
        const std::string type = event.value("type", "");
        if (!type.starts_with("export") || event.value("id", "") != id)
            continue;
        found.push_back({type, event.value("progress", 0.0), event.value("path", ""), event.value("message", ""), index});
    }
    return found;
}

// Whether any export event of any recording has been published.
inline bool any_export_event(const std::vector<std::string>& events)
{
    for (const std::string& text : events) {
        if (nlohmann::json::parse(text, nullptr, false).value("type", "").starts_with("export"))
            return true;
    }
    return false;
}

struct FollowedExport {
    std::vector<ExportEvent> events;
    // What exporting_recording answered while the export surely ran: it had begun before the
    // question was sent and had not ended when the answer came.
    std::vector<std::string> answers_while_running;
};

// Follows the export of `id` until its last event, asking exporting_recording at every turn once
// it has begun. A failure is added when it does not end within `bound`.
inline FollowedExport follow_export(
    CommandApp& app, std::string_view id, std::chrono::seconds bound = std::chrono::seconds(180))
{
    FollowedExport followed;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        followed.events = export_events_of(app.events(), id);
        if (export_ended(followed.events))
            return followed;
        if (!followed.events.empty()) {
            const Answer answer = app.invoke("exporting_recording");
            if (!export_ended(export_events_of(app.events(), id, answer.events_before)))
                followed.answers_while_running.push_back(answer.json);
        }
        pellix_testing::pump_gtk_until([] { return false; }, std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the export of " << id << " did not end within " << bound.count() << " s";
    return followed;
}

// exporting_recording once the worker has let go of the last export: it may still hold it for
// a moment after the last event.
inline std::string exporting_once_idle(CommandApp& app)
{
    std::string answer = app.call("exporting_recording");
    pellix_testing::pump_gtk_until(
        [&] {
            answer = app.call("exporting_recording");
            return answer == "null";
        },
        std::chrono::seconds(10));
    return answer;
}

} // namespace pellix_desktop_lib::command_testing
