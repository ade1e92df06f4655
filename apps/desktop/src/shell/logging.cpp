/*
 * Sets up the log in one pass: folder, rotation, filter, sink, and GLib's writer last, so that a
 * GLib record finds the filter and sink already in place. GLib's records are reduced to a level, a
 * domain and a message and then take the same write call as the program's own. The clock is chosen
 * when the sink is built, and the filter variable is read once, so later changes to either have no
 * effect.
 */
#include "shell/logging.hpp"

#include <cstdlib>
#include <memory>

#include <glib.h>
#include <unistd.h>

#include "pellix_core/log/log.hpp"
#include "shell/log_file.hpp"
#include "shell/log_filter.hpp"
#include "shell/log_folder.hpp"
#include "shell/log_sinks.hpp"
#include "shell/test_hooks.hpp"

namespace pellix_desktop_lib::shell {
namespace {

using pellix_core::log::Level;

Level level_of(GLogLevelFlags flags)
{
    // The flags may carry other bits beside the level, such as the fatal flag, so they are masked
    // rather than compared, and the severest level is tested first.
    if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0)
        return Level::Error;
    if ((flags & G_LOG_LEVEL_WARNING) != 0)
        return Level::Warn;
    if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0)
        return Level::Info;
    return Level::Debug;
}

// GLib's records under their log domain ("Gtk", "GLib-GObject") as the target.
GLogWriterOutput write_glib_record(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer)
{
    std::string_view domain = "glib";
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        // In GLib a negative length marks a NUL-terminated value; only such a value may be read as
        // a C string.
        if (fields[i].length < 0 && key == "GLIB_DOMAIN")
            domain = static_cast<const char*>(fields[i].value);
        else if (fields[i].length < 0 && key == "MESSAGE")
            message = static_cast<const char*>(fields[i].value);
    }
    pellix_core::log::write(level_of(flags), domain, message);
    return G_LOG_WRITER_HANDLED;
}

LogClock log_clock()
{
    if (auto fixed = test_hooks::log_clock())
        return [time = *fixed] { return time; };
    return [] { return pellix_core::time::UtcTime::now(); };
}

std::optional<std::string_view> filter_variable()
{
    const char* value = std::getenv("PELLIX_LOG");
    // A string_view cannot be built from a null pointer. A variable that is set but empty still
    // yields a value, an empty view.
    if (value == nullptr)
        return std::nullopt;
    return std::string_view(value);
}

} // namespace

std::filesystem::path start_logging()
{
    const std::filesystem::path folder = log_folder();
    create_log_folder(folder);
    // Rotation comes before the open because an open descriptor stays with its file through a
    // rename.
    rotate_log(folder);
    const std::filesystem::path path = folder / "pellix.log";
    pellix_core::log::set_filter(log_filter_directives(filter_variable()));
    // The descriptor lives as long as the process: every thread may log until _exit.
    auto descriptor = open_log_file(path);
    if (descriptor) {
        pellix_core::log::set_primary_sink(std::make_shared<DescriptorSink>(*descriptor, Colour::Off, log_clock()));
    } else {
        pellix_core::log::set_primary_sink(
            std::make_shared<DescriptorSink>(STDERR_FILENO, standard_error_colour(), log_clock()));
        // Logged only after the fallback sink is set, so that the warning itself has somewhere to
        // go.
        pellix_core::log::warn("pellix_desktop_lib", "cannot open the log file; logging to standard error",
            {{"path", path.string()}, {"err", descriptor.error().display()}});
    }
    // GLib accepts a writer function only once per process, so this function must not run twice.
    g_log_set_writer_func(write_glib_record, nullptr, nullptr);
    return path;
}

} // namespace pellix_desktop_lib::shell
