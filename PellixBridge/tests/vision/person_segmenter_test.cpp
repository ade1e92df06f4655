// The model reader's refusals, the installed model's checks, and the interpreter on the real
// person model: composites of a packaged photograph with the person's exact outline.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_testing/person_composite.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "vision/person_matte.hpp"
#include "vision/person_model_file.hpp"
#include "vision/person_segmenter.hpp"
#include "vision/tflite_model.hpp"

namespace {

using namespace pellix_bridge::vision;
using pellix_testing::ScratchFolder;
using pellix_testing::ScopedEnvironment;

// When the model cannot be read, this records a failure without stopping the test and gives back
// an empty vector, so a caller must assert that the result is not empty before it indexes or
// alters the bytes.
std::vector<std::byte> installed_model()
{
    auto bytes = read_person_model();
    EXPECT_TRUE(bytes.has_value()) << "install it with scripts/test.sh: " << person_model_path();
    return bytes ? *bytes : std::vector<std::byte>{};
}

// Copied with memcpy because the position need not be aligned for a 32-bit read. Nothing checks
// the range: the four bytes must lie inside the file.
std::uint32_t u32_at(const std::vector<std::byte>& file, std::size_t position)
{
    std::uint32_t value = 0;
    std::memcpy(&value, file.data() + position, 4);
    return value;
}

// Where field `field` of the table at `table` keeps its value, read the way FlatBuffers lays it out.
std::size_t field_at(const std::vector<std::byte>& file, std::size_t table, int field)
{
    // A FlatBuffers table starts with a signed distance back to its vtable, which is why it is
    // subtracted here rather than added.
    std::int32_t back = 0;
    std::memcpy(&back, file.data() + table, 4);
    const std::size_t vtable = table - static_cast<std::size_t>(back);
    std::uint16_t offset = 0;
    // The vtable opens with two 16-bit sizes, so the entry of field 3 is at vtable + 4 + 6. The
    // entry counts from the start of the table; a field left out of the table would read as 0, so
    // only fields that are present may be asked for.
    std::memcpy(&offset, file.data() + vtable + 4 + 2 * static_cast<std::size_t>(field), 2);
    return table + offset;
}

// The model's operator code `index` (its list: CONV_2D, HARD_SWISH, RELU, …) set to `code`.
std::vector<std::byte> with_operator_code(std::vector<std::byte> file, std::size_t index, std::uint8_t code)
{
    // The first four bytes of the file give the root table's position. The offsets further down
    // count from the place where they are stored, hence the repeated "place + value at place".
    const std::size_t root = u32_at(file, 0);
    const std::size_t list_field = field_at(file, root, 1);
    const std::size_t list = list_field + u32_at(file, list_field);
    // The list begins with a 4-byte count, then has 4 bytes for each entry: index 2 is at list +
    // 12.
    const std::size_t entry = list + 4 + 4 * index;
    const std::size_t table = entry + u32_at(file, entry);
    // The code is kept twice, as one byte in field 0 and as a 32-bit number in field 3. Both are
    // changed so that the file names the same operation whichever of them is read.
    file[field_at(file, table, 0)] = std::byte{code};
    const std::int32_t wide = code;
    std::memcpy(file.data() + field_at(file, table, 3), &wide, 4);
    return file;
}

// Overwrites the first occurrence in place, so the file keeps its length and its internal offsets
// stay right. `to` must be as long as `from`: a longer text would run over the bytes that follow.
std::vector<std::byte> with_text_replaced(std::vector<std::byte> file, const std::string& from, const std::string& to)
{
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string_view::npos);
    if (at != std::string_view::npos)
        std::memcpy(file.data() + at, to.data(), to.size());
    return file;
}

TEST(PersonModelReader, RefusesWhatItDoesNotKnowByName)
{
    const std::vector<std::byte> model = installed_model();
    ASSERT_FALSE(model.empty());
    // The unaltered model has to load first; otherwise the refusals below could come from the
    // model itself and not from the alterations.
    ASSERT_TRUE(PersonSegmenter::load(model).has_value());

    std::vector<std::byte> bad_magic = model;
    // Bytes 4 to 7, just after the root offset, hold the FlatBuffers file identifier.
    std::memcpy(bad_magic.data() + 4, "TFL2", 4);
    struct Case {
        const char* what;
        std::vector<std::byte> file;
        std::string error;
    };
    // Both cuts keep the first eight bytes, identifier included, so they are reported as damage
    // and not as another kind of file.
    const std::vector<Case> cases{
        {"bad magic", bad_magic, "the person model is not a TensorFlow Lite file"},
        {"empty", {}, "the person model is not a TensorFlow Lite file"},
        {"cut in the weights", {model.begin(), model.begin() + 200'000}, "the person model file is damaged or cut short"},
        {"cut after the header", {model.begin(), model.begin() + 64}, "the person model file is damaged or cut short"},
        {"an unknown operation", with_operator_code(model, 2, 25), "the person model uses an unknown operation: SOFTMAX"},
        {"an unknown custom operation",
            with_text_replaced(model, "Convolution2DTransposeBias", "Convolution2DTransposeBiaz"),
            "the person model uses an unknown operation: custom \"Convolution2DTransposeBiaz\""},
    };
    for (const Case& c : cases) {
        const auto loaded = PersonSegmenter::load(c.file);
        ASSERT_FALSE(loaded.has_value()) << c.what;
        EXPECT_EQ(loaded.error().message(), c.error) << c.what;
    }
}

TEST(PersonModelFile, OnlyTheExactFileIsTaken)
{
    // Read before PELLIX_PERSON_MODEL is pointed at the scratch files below.
    const std::vector<std::byte> model = installed_model();
    ASSERT_FALSE(model.empty());
    ScratchFolder folder;
    const auto write = [&](const std::string& name, const std::vector<std::byte>& bytes) {
        // The stream is a temporary that ends with this statement, so the file is flushed and
        // closed before its path is handed on.
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (folder / name).string();
    };
    std::vector<std::byte> altered = model;
    // One flipped bit leaves the size as it was, and the longer copy keeps every original byte in
    // front. A check of the size alone would miss the first, a check of only the expected bytes
    // the second.
    altered[100'000] ^= std::byte{1};
    std::vector<std::byte> longer = model;
    longer.push_back(std::byte{0});

    for (const std::string& path : {write("altered.tflite", altered), write("longer.tflite", longer),
             (folder / "missing.tflite").string(), folder.path().string()}) {
        ScopedEnvironment chosen("PELLIX_PERSON_MODEL", path);
        const auto read = read_person_model();
        ASSERT_FALSE(read.has_value()) << path;
        EXPECT_EQ(read.error().message(), "the person model is not installed");
    }
    // The same bytes under another path are taken, which shows that the refusals above do not come
    // from the changed location.
    ScopedEnvironment chosen("PELLIX_PERSON_MODEL", write("copy.tflite", model));
    EXPECT_TRUE(read_person_model().has_value());
}

TEST(PersonSegmentation, FindsThePersonOverOtherPhotographs)
{
    const std::vector<std::byte> model = installed_model();
    ASSERT_FALSE(model.empty());
    auto segmenter = PersonSegmenter::load(model);
    ASSERT_TRUE(segmenter.has_value()) << segmenter.error().message();

    const std::vector<pellix_testing::PersonPose> poses{
        {0.85, 0.5, false}, {0.7, 0.38, true}, {0.92, 0.6, false}};
    for (const auto& [width, height] : {std::pair{320, 240}, std::pair{1280, 720}}) {
        std::string error;
        const auto compositor = pellix_testing::PersonCompositor::load(width, height, error);
        ASSERT_TRUE(compositor.has_value()) << error;
        // Each size gets its own matte on a copy of the segmenter, and that one matte then takes
        // all the frames of the size in turn.
        PersonMatte matte(segmenter->copy(), width, height);
        double total = 0;
        int frames = 0;
        for (std::size_t background = 0; background < compositor->background_count(); ++background) {
            for (const auto& pose : poses) {
                pellix_testing::PersonFrame frame = compositor->compose(background, pose);
                // The matte writes into the frame's own pixels, so the colours have to be saved
                // before it is applied.
                std::vector<std::uint8_t> original = frame.rgba;
                matte.apply(RgbaImage{frame.rgba.data(), width, height, static_cast<std::size_t>(width) * 4});
                std::vector<std::uint8_t> alpha(frame.person.size());
                for (std::size_t pixel = 0; pixel < alpha.size(); ++pixel) {
                    alpha[pixel] = frame.rgba[pixel * 4 + 3];
                    // Straight alpha: the colours are the frame's own.
                    ASSERT_EQ(frame.rgba[pixel * 4], original[pixel * 4]);
                }
                const double iou = pellix_testing::mask_iou(alpha, frame.person);
                total += iou;
                ++frames;
                // One pose may come out poorly (a small person over a busy table); none is lost.
                EXPECT_GT(iou, 0.6) << width << "x" << height << " background " << background << " centre "
                                     << pose.centre_x;
            }
        }
        // The mean is stricter than the limit for a single frame: 0.95, 0.95 and 0.65 each pass
        // 0.6, but their mean of 0.85 fails. Without any backgrounds this is 0.0 / 0, not a
        // number, and the comparison below fails too.
        const double mean = total / frames;
        RecordProperty("mean_iou_" + std::to_string(width), std::to_string(mean));
        EXPECT_GE(mean, 0.9) << width << "x" << height;
        std::printf("mean IoU at %dx%d over %d frames: %.3f\n", width, height, frames, mean);
    }
}

} // namespace
