/*
 * Finds the person model on disk and hands out its bytes only when length and SHA-256 digest both
 * match the expected ones. The checks go from cheap to costly: file type and size, then the read,
 * then the digest.
 */
#include "vision/person_model_file.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

#include <glib.h>

namespace pellix_bridge::vision {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

constexpr const char* model_file_name = "selfie_segmentation_landscape.tflite";

const char* non_empty(const char* value)
{
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// One error for each way of failing, so callers cannot tell a missing file from a changed one.
CoreError not_installed()
{
    return CoreError::platform("the person model is not installed");
}

std::string sha256_of(const std::vector<std::byte>& bytes)
{
    gchar* digest = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text = digest != nullptr ? digest : "";
    g_free(digest);
    return text;
}

} // namespace

std::filesystem::path person_model_path()
{
    if (const char* chosen = non_empty(std::getenv("PELLIX_PERSON_MODEL")))
        return chosen;
    std::filesystem::path data_home;
    if (const char* xdg = non_empty(std::getenv("XDG_DATA_HOME")))
        data_home = xdg;
    else if (const char* home = non_empty(std::getenv("HOME")))
        data_home = std::filesystem::path(home) / ".local" / "share";
    return data_home / "app.pellix.desktop" / "models" / model_file_name;
}

Result<std::vector<std::byte>> read_person_model()
{
    const std::filesystem::path path = person_model_path();
    // Passing the error code keeps these calls from throwing; on failure file_size returns the
    // largest value, which cannot equal person_model_size.
    std::error_code error;
    // The size is checked before reading, so a wrong file of any size is never read whole.
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) != person_model_size)
        return std::unexpected(not_installed());
    std::ifstream file(path, std::ios::binary);
    std::vector<std::byte> bytes(person_model_size);
    // The read fails on a file cut short since the size check, and peek notices one that has
    // grown.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))
        || file.peek() != std::ifstream::traits_type::eof())
        return std::unexpected(not_installed());
    if (sha256_of(bytes) != person_model_sha256)
        return std::unexpected(not_installed());
    return bytes;
}

} // namespace pellix_bridge::vision
