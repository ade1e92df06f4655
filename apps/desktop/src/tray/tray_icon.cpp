/*
 * Draws the tray icon in memory, checks that it decodes, saves it in a private runtime folder and
 * gives back that folder with the icon's name. write_icon runs these steps in order and the first
 * one to fail ends it, so a picture that fails the check never reaches the disk. prepare_tray_icon
 * turns such a failure into a log line and a fallback icon name, so its caller gets no error to
 * handle.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>
#include <memory>
#include <string>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtk/gtk.h>

#include "pellix_core/error.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_storage/file/replace_file.hpp"
#include "shell/test_hooks.hpp"
#include "tray/indicator_backend.hpp"

namespace pellix_desktop_lib::tray {
namespace {

constexpr int icon_size = 36;
constexpr std::string_view icon_name = "pellix-tray";

// Cairo delivers the PNG in successive pieces, so each is appended; closure is the string that
// draw_icon_png passes.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A monochrome mark, as menu bars draw their items: a ring around a record dot.
std::string draw_icon_png()
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon_size, icon_size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_line_width(cr, 3);
    cairo_arc(cr, icon_size / 2.0, icon_size / 2.0, 15, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_arc(cr, icon_size / 2.0, icon_size / 2.0, 8, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, append_png, &png);
    cairo_surface_destroy(surface);
    return png;
}

pellix_core::Result<void> check_icon(std::string_view png)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    // Decoding is complete only after the close, so a truncated picture can pass the write and
    // still fail here.
    const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error)
        && gdk_pixbuf_loader_close(loader, &error);
    GdkPixbuf* pixbuf = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::string problem;
    if (!written)
        problem = error != nullptr ? error->message : "the picture does not decode";
    else if (pixbuf == nullptr || gdk_pixbuf_get_width(pixbuf) != icon_size || gdk_pixbuf_get_height(pixbuf) != icon_size
        || !gdk_pixbuf_get_has_alpha(pixbuf))
        problem = "the picture is not 36 × 36 with alpha";
    if (error != nullptr)
        g_error_free(error);
    // A failed write skips the close above, and GdkPixbuf warns when a loader is released
    // unclosed.
    if (!written)
        gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    if (!problem.empty())
        return std::unexpected(pellix_core::CoreError::invalid_input(problem));
    return {};
}

// The runtime folder's "pellix", ours alone: made 0700, and refused when it is a link, someone
// else's, or open to others.
pellix_core::Result<std::filesystem::path> private_runtime_folder()
{
    const std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) / "pellix";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(pellix_core::CoreError(
            pellix_core::IoError(std::error_code(errno, std::system_category()), "cannot make " + folder.string())));
    struct stat info {};
    // lstat looks at a link itself, so a link to a folder fails S_ISDIR. The mask keeps the group
    // and other bits: 0755 & 077 is 055 and is refused, 0700 & 077 is 0. A folder that already
    // existed needs this test because mkdir's mode applies only to one it creates.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0)
        return std::unexpected(pellix_core::CoreError::permission_denied("not a private folder: " + folder.string()));
    return folder;
}

pellix_core::Result<std::filesystem::path> write_icon()
{
    std::string png = draw_icon_png();
    if (shell::test_hooks::broken_tray_icon() && png.size() > 1)
        png[1] = 'X'; // no longer a PNG signature
    PELLIX_TRY(check_icon(png));
    const std::filesystem::path folder = PELLIX_TRY(private_runtime_folder());
    auto written = pellix_storage::file::replace_file(folder / (std::string(icon_name) + ".png"), png);
    if (!written)
        return std::unexpected(pellix_core::CoreError(written.error().error));
    return folder;
}

} // namespace

IndicatorIcon prepare_tray_icon()
{
    auto folder = write_icon();
    if (folder)
        return IndicatorIcon{*folder, std::string(icon_name)};
    pellix_core::log::warn(log_target, "tray template icon unreadable; using the app icon", {{"err", folder.error().display()}});
    // GTK gives null when no default name was set, and a std::string cannot be built from null.
    const gchar* fallback = gtk_window_get_default_icon_name();
    return IndicatorIcon{std::nullopt, fallback != nullptr ? fallback : ""};
}

} // namespace pellix_desktop_lib::tray
