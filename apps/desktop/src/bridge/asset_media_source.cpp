// The web process's source element for asset: media (libgstpellixasset.so, in the application's
// own plugin folder). WebKit's player claims only http, https and blob, and a custom scheme's
// responses never reach it, so a <video> with an asset: source plays through this element.
//
// It runs inside the web process and opens files itself, so it is where access is decided: only
// "asset://localhost/<percent-encoded path>", decoded once; only a regular file under the roots
// the UI process writes to the file PELLIX_ASSET_ROOTS names, read afresh at every start;
// read-only, by pread at the offsets the demuxer asks for.

#include <cerrno>
#include <cstdio>
#include <string>

// GST_PLUGIN_DEFINE names the package that ships the plugin.
#define PACKAGE "pellix"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <unistd.h>

#include "bridge/asset_access.hpp"
#include "bridge/audio_track_file.hpp"

namespace {

using pellix_desktop_lib::bridge::AssetFile;

// Upper bound on what is read of the roots file, 65536 bytes; text past it is left unread.
constexpr std::size_t largest_roots_file = 64 * 1024;

std::string read_roots_text()
{
    // The name comes from the environment and must be absolute, so it cannot depend on the
    // process's working folder.
    const char* path = g_getenv("PELLIX_ASSET_ROOTS");
    if (path == nullptr || path[0] != '/')
        return {};
    std::FILE* file = std::fopen(path, "rbe");
    if (file == nullptr)
        return {};
    // The buffer starts at the full limit and is then cut to the count fread returned, so a short
    // file leaves no trailing zero bytes in the text.
    std::string text(largest_roots_file, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

} // namespace

G_BEGIN_DECLS

#define PELLIX_TYPE_ASSET_SRC (pellix_asset_src_get_type())
G_DECLARE_FINAL_TYPE(PellixAssetSrc, pellix_asset_src, PELLIX, ASSET_SRC, GstBaseSrc)

struct _PellixAssetSrc {
    // Must stay the first member: GObject treats a pointer to the element as a pointer to its
    // parent.
    GstBaseSrc parent;
    // Owned, like path. set_uri replaces uri, path and track together, so the three describe the
    // same address.
    gchar* uri; // as set
    gchar* path; // decoded from it
    gint track; // the audio track asked for, -1 for the file itself
    // A raw pointer because GObject allocates this struct without running C++ constructors or
    // destructors; stop and finalize delete it by hand.
    AssetFile* file; // open between start and stop
};

G_END_DECLS

static void pellix_asset_src_uri_handler_init(gpointer iface, gpointer data);

// Also defines the get_type function that plugin_init registers through and the parent class
// pointer that finalize chains to.
G_DEFINE_TYPE_WITH_CODE(PellixAssetSrc, pellix_asset_src, GST_TYPE_BASE_SRC,
    G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, pellix_asset_src_uri_handler_init))

static GstStaticPadTemplate source_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// Runs when the last reference goes. The file is already null after a stop, which delete accepts;
// the parent's finalize comes last because it releases the instance's own base parts.
static void pellix_asset_src_finalize(GObject* object)
{
    auto* self = PELLIX_ASSET_SRC(object);
    g_free(self->uri);
    g_free(self->path);
    delete self->file;
    G_OBJECT_CLASS(pellix_asset_src_parent_class)->finalize(object);
}

// Turns the path and track kept by set_uri into an open file, which get_size and fill then use.
// Failure posts an error on the bus and leaves self->file as it was.
static gboolean pellix_asset_src_start(GstBaseSrc* base)
{
    auto* self = PELLIX_ASSET_SRC(base);
    if (self->path == nullptr) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("no asset address was given"), (nullptr));
        return FALSE;
    }
    const auto roots = pellix_desktop_lib::bridge::read_asset_roots(read_roots_text());
    auto opened = pellix_desktop_lib::bridge::open_asset(roots, self->path);
    if (opened && self->track >= 0) {
        // The movie has to be admitted before the name of its track's copy is worked out, and the
        // copy is then judged against the same roots. The copy is only opened here, not made, so
        // one that cannot be opened fails the start.
        const auto copy = pellix_desktop_lib::bridge::audio_track_copy_path(*opened, static_cast<unsigned>(self->track));
        opened = copy ? pellix_desktop_lib::bridge::open_asset(roots, *copy)
                      : std::unexpected(pellix_desktop_lib::bridge::AssetRefusal::OutsideScope);
    }
    if (!opened) {
        const std::string reason(pellix_desktop_lib::bridge::describe(opened.error()));
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("asset refused: %s", reason.c_str()), ("%s", self->path));
        return FALSE;
    }
    // Drops a file left from an earlier start, so a repeated start does not leak it.
    delete self->file;
    self->file = new AssetFile(std::move(*opened));
    return TRUE;
}

// Setting the pointer to null makes get_size and fill fail until the next start opens a file
// again.
static gboolean pellix_asset_src_stop(GstBaseSrc* base)
{
    auto* self = PELLIX_ASSET_SRC(base);
    delete self->file;
    self->file = nullptr;
    return TRUE;
}

// FALSE tells the base class that the size is not known, which is the case outside start and stop.
static gboolean pellix_asset_src_get_size(GstBaseSrc* base, guint64* size)
{
    auto* self = PELLIX_ASSET_SRC(base);
    if (self->file == nullptr)
        return FALSE;
    *size = self->file->size();
    return TRUE;
}

// Every read names its own offset, so no position has to be reached by reading up to it.
static gboolean pellix_asset_src_is_seekable(GstBaseSrc*) { return TRUE; }

// Fills the buffer the base class provides with up to length bytes from offset. Asked for 4096
// bytes at 8192 of a 10000-byte file, it reads 1808, meets the end, and trims the buffer to 1808.
static GstFlowReturn pellix_asset_src_fill(GstBaseSrc* base, guint64 offset, guint length, GstBuffer* buffer)
{
    auto* self = PELLIX_ASSET_SRC(base);
    if (self->file == nullptr)
        return GST_FLOW_ERROR;
    if (offset >= self->file->size()) {
        gst_buffer_resize(buffer, 0, 0);
        return GST_FLOW_EOS;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    gsize done = 0;
    // pread may return less than asked, so the loop goes on until the buffer is full, the file
    // ends or a read fails. An interrupted call is repeated; bytes read before a failure are still
    // delivered.
    while (done < length) {
        const ssize_t count = ::pread(self->file->descriptor(), map.data + done, length - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += static_cast<gsize>(count);
    }
    gst_buffer_unmap(buffer, &map);
    // The offset was below the file's size, so a request for bytes that got none means a failed
    // read or a file that has since shrunk. That is an error, not the end of the stream.
    if (done == 0) {
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("asset could not be read"), ("%s", self->path));
        return GST_FLOW_ERROR;
    }
    gst_buffer_resize(buffer, 0, static_cast<gssize>(done));
    GST_BUFFER_OFFSET(buffer) = offset;
    // The end offset is exclusive: 1808 bytes read at 8192 give 10000, where the next buffer would
    // start.
    GST_BUFFER_OFFSET_END(buffer) = offset + done;
    return GST_FLOW_OK;
}

static void pellix_asset_src_class_init(PellixAssetSrcClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = pellix_asset_src_finalize;
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &source_template);
    gst_element_class_set_static_metadata(element, "Pellix asset source", "Source/File",
        "Reads the local media Pellix's pages may show", "Pellix");
    auto* source = GST_BASE_SRC_CLASS(klass);
    source->start = pellix_asset_src_start;
    source->stop = pellix_asset_src_stop;
    source->get_size = pellix_asset_src_get_size;
    source->is_seekable = pellix_asset_src_is_seekable;
    source->fill = pellix_asset_src_fill;
}

// GObject hands over zeroed memory, so track is the field that must be set: 0 would ask for an
// audio track, while -1 means the file itself.
static void pellix_asset_src_init(PellixAssetSrc* self)
{
    self->uri = nullptr;
    self->path = nullptr;
    self->track = -1;
    self->file = nullptr;
    // Makes the base class count in bytes, the unit get_size reports and fill takes its offset in.
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

static GstURIType pellix_asset_src_uri_type(GType) { return GST_URI_SRC; }

// The list ends with null and is static because the caller keeps the pointer and does not free it.
static const gchar* const* pellix_asset_src_protocols(GType)
{
    static const gchar* const protocols[] = {"asset", nullptr};
    return protocols;
}

// The caller owns the returned copy; before an address is set this is null, since g_strdup passes
// null through.
static gchar* pellix_asset_src_get_uri(GstURIHandler* handler) { return g_strdup(PELLIX_ASSET_SRC(handler)->uri); }

// Checks everything before touching the element, so a refused address leaves the previous uri,
// path and track in place.
static gboolean pellix_asset_src_set_uri(GstURIHandler* handler, const gchar* uri, GError** error)
{
    auto* self = PELLIX_ASSET_SRC(handler);
    // start reads path and track on the way out of READY; a later change would not reach the file
    // already open.
    if (GST_STATE(self) != GST_STATE_NULL && GST_STATE(self) != GST_STATE_READY) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "the address cannot change while playing");
        return FALSE;
    }
    const std::string_view address = uri != nullptr ? uri : "";
    const auto path = pellix_desktop_lib::bridge::asset_path_from_uri(address);
    // Two levels of optional: an empty outer one is a query that cannot be accepted, an empty
    // inner one is an address that asks for no track.
    const auto track = pellix_desktop_lib::bridge::audio_track_query(pellix_desktop_lib::bridge::asset_query_of_uri(address));
    // A probe is for the UI process to answer; media reads the track itself.
    if (!path || !track || (*track && (*track)->probe) || !pellix_desktop_lib::bridge::well_formed_asset_path(*path)) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "not an asset address of a local file");
        return FALSE;
    }
    g_free(self->uri);
    g_free(self->path);
    self->uri = g_strdup(uri);
    self->path = g_strdup(path->c_str());
    self->track = *track ? static_cast<gint>((*track)->track) : -1;
    return TRUE;
}

static void pellix_asset_src_uri_handler_init(gpointer iface, gpointer)
{
    auto* handler = static_cast<GstURIHandlerInterface*>(iface);
    handler->get_type = pellix_asset_src_uri_type;
    handler->get_protocols = pellix_asset_src_protocols;
    handler->get_uri = pellix_asset_src_get_uri;
    handler->set_uri = pellix_asset_src_set_uri;
}

// Players look up a source element by URI scheme and try higher ranks first, so the rank matters
// for being chosen without being named.
static gboolean plugin_init(GstPlugin* plugin)
{
    return gst_element_register(plugin, "pellixassetsrc", GST_RANK_PRIMARY, PELLIX_TYPE_ASSET_SRC);
}

// GStreamer derives the plugin's entry symbol from the library's file name, so pellixasset here
// has to match libgstpellixasset.so.
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, pellixasset, "Local media for Pellix's pages", plugin_init,
    "1.0", "Proprietary", "Pellix", "https://pellix.app/")
