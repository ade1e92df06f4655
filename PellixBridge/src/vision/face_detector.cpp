/*
 * Finds the largest frontal face in a grey picture with an OpenCV cascade and gives its place as
 * fractions of the picture. Loading settles which cascade file to use and turns each way it can be
 * unusable into the same error, so a detector that exists has a loaded cascade. Each detection
 * then equalises the picture, runs the cascade over it and picks one rectangle, using working
 * buffers kept in the detector.
 */
#include "vision/face_detector.hpp"

#include <array>
#include <cmath>
#include <system_error>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace pellix_bridge::vision {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

constexpr double scale_factor = 1.1;
constexpr int min_neighbours = 4;
constexpr double smallest_face_share = 0.06;

} // namespace

std::optional<std::filesystem::path> installed_face_cascade()
{
    static constexpr std::array<const char*, 3> candidates{
        "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
        "/usr/local/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
        "/usr/share/opencv/haarcascades/haarcascade_frontalface_default.xml",
    };
    for (const char* candidate : candidates) {
        // With an error code, a path that cannot be examined counts as absent instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return std::filesystem::path(candidate);
    }
    return std::nullopt;
}

// The picture and the list are overwritten by each detection and kept to reuse their memory, so
// two detections must not run on one detector at once.
struct FaceDetector::State {
    cv::CascadeClassifier cascade;
    cv::Mat equalised;
    std::vector<cv::Rect> faces;
};

Result<FaceDetector> FaceDetector::load(std::optional<std::filesystem::path> cascade)
{
    if (!cascade)
        cascade = installed_face_cascade();
    std::error_code error;
    if (!cascade || !std::filesystem::is_regular_file(*cascade, error))
        return std::unexpected(CoreError::platform(std::string(missing_cascade_message)));
    auto state = std::make_unique<State>();
    try {
        // A file that is no cascade makes load() answer false or throw.
        if (!state->cascade.load(cascade->string()) || state->cascade.empty())
            return std::unexpected(CoreError::platform(std::string(missing_cascade_message)));
    } catch (const cv::Exception&) {
        return std::unexpected(CoreError::platform(std::string(missing_cascade_message)));
    }
    return FaceDetector(std::move(state));
}

FaceDetector::FaceDetector(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

FaceDetector::FaceDetector(FaceDetector&&) noexcept = default;
FaceDetector& FaceDetector::operator=(FaceDetector&&) noexcept = default;
FaceDetector::~FaceDetector() = default;

Result<std::optional<FaceBox>> FaceDetector::largest_face(const cv::Mat& grey)
{
    // An empty picture counts as one without a face; going on would also divide by a zero width
    // and height.
    if (grey.empty())
        return std::optional<FaceBox>{};
    State& state = *m_state;
    try {
        cv::equalizeHist(grey, state.equalised);
        // For a 640x360 picture this is 0.06 * 360 = 21.6, rounded to 22 pixels; tiny pictures
        // still get at least 1.
        const int smallest = std::max(1, static_cast<int>(std::lround(smallest_face_share * std::min(grey.cols, grey.rows))));
        state.faces.clear();
        state.cascade.detectMultiScale(state.equalised, state.faces, scale_factor, min_neighbours, cv::CASCADE_SCALE_IMAGE,
            cv::Size(smallest, smallest));
    } catch (const cv::Exception& error) {
        return std::unexpected(CoreError::platform("face detection failed: " + error.msg));
    }
    const cv::Rect* largest = nullptr;
    for (const cv::Rect& face : state.faces)
        if (largest == nullptr || face.area() > largest->area())
            largest = &face;
    if (largest == nullptr)
        return std::optional<FaceBox>{};
    // Doubles, so the divisions below keep their fractions. An 80x80 face at (280, 90) in a
    // 640x360 picture gives x = 320 / 640 = 0.5, y = 130 / 360 = 0.361 and size = 80 / 360 =
    // 0.222.
    const double width = grey.cols;
    const double height = grey.rows;
    return std::optional<FaceBox>{FaceBox{
        .x = (largest->x + largest->width / 2.0) / width,
        .y = (largest->y + largest->height / 2.0) / height,
        .size = largest->height / height,
    }};
}

} // namespace pellix_bridge::vision
