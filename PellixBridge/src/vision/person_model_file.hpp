#pragma once

// The installed person model: the landscape selfie-segmentation model of the npm package
// @mediapipe/selfie_segmentation 0.1.1675465747, put in the application's data folder by the
// set-up (scripts/lib/models.sh). PELLIX_PERSON_MODEL names another file (tests do). Only the
// exact file is taken: a missing, cut or altered one is an error, never a lesser fallback.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "pellix_core/result.hpp"

namespace pellix_bridge::vision {

inline constexpr std::size_t person_model_size = 249'792;
inline constexpr const char* person_model_sha256 = "4aafe6223bb8dac6fac8ca8ed56852870a33051ef3f6238822d282a109962894";

// PELLIX_PERSON_MODEL when set and not empty; else $XDG_DATA_HOME (or ~/.local/share) joined
// with app.pellix.desktop/models/selfie_segmentation_landscape.tflite.
std::filesystem::path person_model_path();

// The file's bytes, checked for size and SHA-256; Platform "the person model is not installed"
// otherwise.
[[nodiscard]] pellix_core::Result<std::vector<std::byte>> read_person_model();

} // namespace pellix_bridge::vision
