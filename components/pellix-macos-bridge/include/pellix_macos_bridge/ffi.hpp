#pragma once

// The back end's client of the native media module, named after that module; nothing here is
// macOS code, and the module it calls is the Linux one in PellixBridge/.
//
// The back end reaches the native media module only through a BridgeApi table, so that tests can
// put fake functions in place of the module. Rules every call follows:
//  - arguments are built first (path_cstring, json_cstring) and stay alive for the whole call;
//  - a returned char * goes to take_bridge_string (or decode_bridge_reply) at once, which copies it
//    and releases it with the table's string_free before anything can fail; nothing else ever
//    releases module text, and the back end never calls free() on it;
//  - every call blocks its thread until the module returns; this layer has no threads or locks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "PellixBridge.h"

#include "pellix_core/json/json.hpp"
#include "pellix_core/result.hpp"

namespace pellix_macos_bridge::ffi {

// The module's C functions, with the signatures of PellixBridge.h. A table may leave a function
// out (tests do): the wrappers that need it then fail with a platform error naming it.
struct BridgeApi {
    void (*string_free)(char* text) = nullptr;
    char* (*bridge_version)() = nullptr;

    char* (*capture_devices)() = nullptr;
    char* (*device_dimensions)(const char* device_id) = nullptr;
    char* (*capture_start)(const char* request, pellix_sample_fn callback, void* context) = nullptr;
    void (*capture_stop)(std::intptr_t handle) = nullptr;
    bool (*keys_start)(pellix_key_fn callback, void* context) = nullptr;
    void (*keys_stop)() = nullptr;
    char* (*cursor_sprites)() = nullptr;
    std::int32_t (*cursor_kind)() = nullptr;

    std::int32_t (*permission_status)(const char* name) = nullptr;
    std::int32_t (*permission_request)(const char* name) = nullptr;
    bool (*open_privacy_settings)(const char* name) = nullptr;
    std::int32_t (*resize_window)(std::uint32_t window_id, double width, double height) = nullptr;

    // Audio and faces of recorded movies.
    char* (*audio_tracks)(const char* path) = nullptr;
    char* (*mic_levels)(const char* path) = nullptr;
    char* (*face_track)(const char* path) = nullptr;

    // Media utilities.
    char* (*video_size)(const char* path) = nullptr;
    char* (*import_movie)(const char* source, const char* destination) = nullptr;
    char* (*copy_audio_track)(const char* source, const char* destination, std::int32_t track) = nullptr;
    bool (*convert_image)(const char* source, const char* destination, std::int32_t max_pixel_size) = nullptr;
    bool (*copy_file)(const char* path) = nullptr;

    // Translation.
    char* (*translation_languages)() = nullptr;
    char* (*translation_status)(const char* request) = nullptr;
    char* (*translate)(const char* request) = nullptr;
    // Speech recognition.
    char* (*speech_locales)() = nullptr;
    char* (*transcribe)(const char* request, pellix_progress_fn callback, void* context) = nullptr;
    // The camera cut-out.
    char* (*camera_cutout)(const char* input, const char* output, pellix_progress_fn callback, void* context) = nullptr;
    // pellix_export; `export` is a keyword.
    char* (*export_job)(const char* job, pellix_export_progress_fn progress, void* context) = nullptr;

    // The functions of the module this program is linked against.
    static BridgeApi linked();
};

pellix_core::CoreError missing_function_error(std::string_view name);

// The function, or Platform "the media module does not provide {name}" when it is null.
template <class Function>
pellix_core::Result<Function*> require(Function* function, std::string_view name)
{
    if (function == nullptr)
        return std::unexpected(missing_function_error(name));
    return function;
}

// None for NULL. Otherwise a copy of the text with ill-formed UTF-8 replaced by U+FFFD; the
// module's text has been released exactly once when this returns, also if copying throws.
std::optional<std::string> take_bridge_string(const BridgeApi& api, char* reply);

// Steps shared by every JSON reply: the reply taken (Platform "bridge returned nothing" for
// NULL), parsed in document order (Serialization with the parser's message), and an object whose
// "error" is a text turned into Platform with exactly that text. An "error" of another type is
// left in the tree for the record reader, which then fails on the missing success keys.
pellix_core::Result<pellix_core::json::Node> decode_bridge_tree(const BridgeApi& api, char* reply);

// The reply read into its record: a missing, duplicated, mistyped or out-of-range field is
// Serialization with the reader's message naming the key; unknown keys are ignored.
template <class T>
pellix_core::Result<T> decode_bridge_reply(const BridgeApi& api, char* reply)
{
    const pellix_core::json::Node tree = PELLIX_TRY(decode_bridge_tree(api, reply));
    auto record = pellix_core::json::read<T>(tree);
    if (!record)
        return std::unexpected(pellix_core::CoreError(std::move(record).error()));
    return std::move(*record);
}

// Compact JSON text of `value`, ill-formed UTF-8 in its keys and texts replaced first; the writer
// escapes control characters, so the text never holds a NUL and this cannot fail.
std::string json_cstring(const pellix_core::json::Node& value);

// The path's text (ill-formed UTF-8 replaced) for a call argument; InvalidInput "bad path" when it
// holds a NUL, because the module would read only the part before it.
pellix_core::Result<std::string> path_cstring(const std::filesystem::path& path);

// The module's plain version text; empty when the module returns nothing or lacks the function.
std::string query_bridge_version(const BridgeApi& api);

} // namespace pellix_macos_bridge::ffi
