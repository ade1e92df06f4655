/*
 * Hands a path to GIO's trash call and turns a refusal into a storage error, with smart pointers
 * releasing GIO's objects on each way out.
 */
#include "library/trash.hpp"

#include <memory>

#include <gio/gio.h>

namespace pellix_storage::library {
namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

} // namespace

pellix_core::Result<void> move_to_trash(const std::filesystem::path& path)
{
    std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_path(path.c_str()));
    GError* raw_error = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw_error))
        return {};
    std::unique_ptr<GError, ErrorFree> error(raw_error);
    // Points into the GError, which therefore has to live until the message has been built.
    const char* description = error ? error->message : "the Trash refused the item";
    return std::unexpected(pellix_core::CoreError::storage(std::string("moving to Trash: ") + description));
}

} // namespace pellix_storage::library
