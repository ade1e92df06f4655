// pellix-test-face-movie OUTPUT [SECONDS]
//
// Writes OUTPUT, a camera movie of SECONDS (2 by default, at most 60) at 640 x 360 and 30 frames
// a second: a drawn person (a face over a neck and shoulders reaching the picture's bottom) whose
// head drifts slowly to the right across a flat wall, by the recorder's own movie writer. Prints
// nothing on success; a failure is printed and exits with 1, a bad command line exits with 2.

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "pellix_testing/drawn_faces.hpp"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: pellix-test-face-movie OUTPUT [SECONDS]\n", stderr);
        return 2;
    }
    int seconds = 2;
    if (argc == 3) {
        const std::string_view text = argv[2];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc{} || end != text.data() + text.size() || seconds < 1 || seconds > 60) {
            std::fputs("pellix-test-face-movie: SECONDS must be a whole number from 1 to 60\n", stderr);
            return 2;
        }
    }
    const pellix_testing::FaceMovie shape{.width = 640, .height = 360, .fps = 30, .frames = seconds * 30};
    const std::string failure = pellix_testing::write_face_movie(argv[1], shape, [](int index) {
        return std::vector<pellix_testing::DrawnFace>{{.x = 290.0 + index * 0.5, .y = 150, .height = 150, .shoulders = true}};
    });
    if (!failure.empty()) {
        std::fprintf(stderr, "pellix-test-face-movie: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
