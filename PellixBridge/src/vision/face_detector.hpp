#pragma once

// Faces in a picture, found by OpenCV's Haar cascade for frontal faces (the file opencv-data
// installs). The picture is equalised first, so a dim or washed-out camera still shows contrast.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "pellix_core/result.hpp"

namespace cv {
class Mat;
}

namespace pellix_bridge::vision {

inline constexpr std::string_view missing_cascade_message = "face detection data is missing (install opencv-data)";

// Where opencv-data puts the frontal-face cascade; none when no candidate exists.
std::optional<std::filesystem::path> installed_face_cascade();

// One face as fractions of the picture, origin top left: its centre, and its height.
struct FaceBox {
    double x = 0;
    double y = 0;
    double size = 0;
};

class FaceDetector {
public:
    // The cascade of `cascade`, or of installed_face_cascade(). A missing or unreadable file fails
    // with missing_cascade_message.
    [[nodiscard]] static pellix_core::Result<FaceDetector> load(std::optional<std::filesystem::path> cascade = {});

    FaceDetector(FaceDetector&&) noexcept;
    FaceDetector& operator=(FaceDetector&&) noexcept;
    ~FaceDetector();

    // The face of largest area in an 8-bit grey picture, the first the cascade lists on equal
    // areas; none without a face. Faces smaller than about 6 % of the picture's short side are not
    // looked for. An OpenCV failure is a platform error.
    [[nodiscard]] pellix_core::Result<std::optional<FaceBox>> largest_face(const cv::Mat& grey);

private:
    struct State;
    explicit FaceDetector(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace pellix_bridge::vision
