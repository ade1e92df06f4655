#pragma once

// Camera-like frames of a person with an exact cut-out, for the person segmentation: the NASA
// portrait astronaut.png of python3-skimage (public domain), the person cut from it by a polygon
// kept here as text, composited over other photographs of that package. Only the packaged
// pictures are read; nothing here is stored as pixels.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pellix_testing {

// The folder of python3-skimage's pictures.
std::filesystem::path skimage_pictures();

// Backgrounds of that folder, none with a person in it.
std::vector<std::string> person_backgrounds();

struct PersonPose {
    // The person's height as a fraction of the frame's, standing on its bottom edge.
    double height_fraction = 0.85;
    // The person's centre across the frame, 0 left edge to 1 right edge.
    double centre_x = 0.5;
    bool mirrored = false;
};

struct PersonFrame {
    int width = 0;
    int height = 0;
    // R, G, B, A bytes, A opaque.
    std::vector<std::uint8_t> rgba;
    // 1 where the person is, 0 elsewhere: the composite's own alpha.
    std::vector<std::uint8_t> person;
};

// Loads the pictures once; none (with `error` set) when ffmpeg cannot read them.
class PersonCompositor {
public:
    static std::optional<PersonCompositor> load(int width, int height, std::string& error);

    PersonFrame compose(std::size_t background, const PersonPose& pose) const;
    std::size_t background_count() const { return m_backgrounds.size(); }

private:
    int m_width = 0;
    int m_height = 0;
    // The photograph cropped to the person's upper body, at twice the frame's height.
    int m_photo_width = 0;
    int m_photo_height = 0;
    std::vector<std::uint8_t> m_photo;
    std::vector<std::vector<std::uint8_t>> m_backgrounds;
};

// Intersection over union of a mask (alpha ≥ 128 counts as person) with the composite's person.
double mask_iou(const std::vector<std::uint8_t>& alpha, const std::vector<std::uint8_t>& person);

} // namespace pellix_testing
