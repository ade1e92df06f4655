#pragma once

// "face-track.json" in a recording bundle: the tracker's samples as one compact JSON array of
// objects with the keys "t", "x", "y" and "size" in that order, in the order the tracker gave
// them, or []. Read back, an element may also be an array of exactly three numbers [t, x, y];
// objects need "t", "x" and "y" as numbers and may hold other keys, which are skipped ("size"
// among them).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Declared, not included: the module's C header, which the analyses' header brings, names a
// function `pellix_export` that the export component's namespace would clash with.
namespace pellix_macos_bridge::ffi {
struct FaceSample;
}

namespace pellix_render::face {

// One face position: `t` in ms of the camera movie, which shares the recording's timeline;
// `x`, `y` the face's centre as fractions of the camera picture, 0 at the left and top edges.
struct FacePoint {
    double t = 0;
    double x = 0;
    double y = 0;

    friend bool operator==(const FacePoint&, const FacePoint&) = default;
};

std::string face_track_text(std::span<const pellix_macos_bridge::ffi::FaceSample> samples);

// The points in file order; none for a text that breaks the form above anywhere (an element
// without "y", null, a text cut short, anything but white space after the array).
std::optional<std::vector<FacePoint>> read_face_track_text(std::string_view text);

} // namespace pellix_render::face
