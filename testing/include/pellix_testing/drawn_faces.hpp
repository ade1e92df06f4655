#pragma once

// Camera movies of drawn faces for the face-tracking tests and benchmark: a skin-coloured oval under
// dark hair, with eyes, brows, a nose and a mouth, slightly blurred. OpenCV's frontal-face cascade
// finds every one from 90 to 220 pixels high in a 640 × 360 picture, its box centred within a few
// pixels and as high as the drawing within 30 %. The movie is written by the recorder's own movie
// writer, as a recording's "webcam.mov" is.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace cv {
class Mat;
}

namespace pellix_testing {

// A face's centre and height in pixels of the picture.
struct DrawnFace {
    double x = 0;
    double y = 0;
    double height = 0;
    // A neck and shoulders under the face, down to the picture's bottom: a person on camera,
    // for the camera cut-out, rather than a face alone.
    bool shoulders = false;
};

// Paints the background, the faces and the blur over all of `bgr` (8-bit, 3 channels).
void draw_faces(cv::Mat& bgr, const std::vector<DrawnFace>& faces);

struct FaceMovie {
    int width = 640;
    int height = 360;
    int fps = 30;
    int frames = 90;
    // Where the first frame lies on the movie's timeline, as a camera that started late.
    double first_frame_seconds = 0;
};

// The faces of frame `index` (from 0).
using FaceScene = std::function<std::vector<DrawnFace>(int index)>;

// Writes the movie; the error's text, empty on success.
std::string write_face_movie(const std::filesystem::path& path, const FaceMovie& movie, const FaceScene& scene);

} // namespace pellix_testing
