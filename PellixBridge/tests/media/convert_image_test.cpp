// pellix_convert_image through its C function, on pictures made by ffmpeg, heif-enc and libexif;
// the JPEGs it writes are read back by ffmpeg.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <sys/stat.h>
#include <zlib.h>

#include "PellixBridge.h"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::media {
namespace {

using pellix_testing::run_ffmpeg;
using pellix_testing::run_program;
using pellix_testing::ScratchFolder;

// Holds a picture as packed RGB rows from the top down, three bytes a pixel with no padding
// between rows. at() does no bounds check, so the pixel asked for must lie inside width and
// height.
struct Decoded {
    int width = 0;
    int height = 0;
    std::string rgb;

    // R, G, B of the pixel at (x, y).
    std::array<int, 3> at(int x, int y) const
    {
        // Widening y first keeps the product in std::size_t. Pixel (20, 20) of a picture 1024 wide
        // starts at (20 * 1024 + 20) * 3 = 61500. The bytes go through unsigned char because a
        // plain char may be signed, and a full 255 would then come out as -1.
        const std::size_t index = (static_cast<std::size_t>(y) * width + x) * 3;
        return {static_cast<unsigned char>(rgb[index]), static_cast<unsigned char>(rgb[index + 1]),
            static_cast<unsigned char>(rgb[index + 2])};
    }
};

// Takes the size from ffprobe and the pixels from ffmpeg, then checks one against the other.
// Problems are recorded as non-fatal failures, since gtest's fatal assertions can't be used in a
// function that returns a value.
Decoded read_back(const std::filesystem::path& jpeg)
{
    Decoded decoded;
    const auto probe = run_program({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
        "stream=codec_name,width,height", "-of", "csv=p=0", jpeg.string()});
    char codec[16] = {};
    // The answer looks like "mjpeg,1024,768". %15[^,] stops at the comma and leaves room for the
    // terminator in the 16 bytes, and anything other than three converted fields counts as a
    // failure.
    if (std::sscanf(probe.output.c_str(), "%15[^,],%d,%d", codec, &decoded.width, &decoded.height) != 3
        || std::string(codec) != "mjpeg")
        ADD_FAILURE() << "not a JPEG: " << probe.output << probe.errors;
    // Raw video has no header or row padding, so the output must be exactly width * height * 3
    // bytes: 2,359,296 for 1024 x 768.
    decoded.rgb = run_program({"ffmpeg", "-nostdin", "-v", "error", "-i", jpeg.string(), "-f", "rawvideo", "-pix_fmt",
                                  "rgb24", "-"})
                      .output;
    EXPECT_EQ(decoded.rgb.size(), static_cast<std::size_t>(decoded.width) * decoded.height * 3);
    return decoded;
}

// The limits are loose because JPEG is lossy: pure red seldom comes back as exactly 255, 0, 0.
bool reddish(std::array<int, 3> rgb)
{
    return rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60;
}

bool bluish(std::array<int, 3> rgb)
{
    return rgb[0] < 60 && rgb[1] < 60 && rgb[2] > 200;
}

// A blue picture with a red block in its stored top-left fifth.
std::string make_picture(const std::filesystem::path& path, int width, int height)
{
    // Integer division sets the block's size: 800 x 600 in a 4000 x 3000 picture, 120 x 80 in one
    // of 600 x 400. The block sits in one corner only, so a turned or mirrored result shows up in
    // the pixel checks.
    const std::string source = "color=c=blue:s=" + std::to_string(width) + "x" + std::to_string(height)
        + ",drawbox=x=0:y=0:w=" + std::to_string(width / 5) + ":h=" + std::to_string(height / 5) + ":color=red:t=fill";
    return run_ffmpeg({"-f", "lavfi", "-i", source, "-frames:v", "1", "-q:v", "2", path.string()});
}

// The JPEG with an EXIF block holding only the orientation, as cameras write it after SOI.
void add_orientation(const std::filesystem::path& jpeg, int orientation)
{
    // Builds the EXIF block with libexif, then splices it into the file by hand. The entry joins
    // its IFD before it is initialized because libexif finds the byte order through the entry's
    // parents.
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    // The byte order must be the one set on the data above, or 6 would be read back as 0x0600.
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientation));
    // The IFD holds its own reference to the entry, so this gives up only ours; the entry is freed
    // later together with the data.
    exif_entry_unref(entry);
    unsigned char* block = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &block, &size);
    exif_data_unref(data);
    ASSERT_NE(block, nullptr);

    const std::string original = pellix_testing::file_content(jpeg);
    // The first two bytes are the SOI marker, which has to stay in front. FF E1 then opens an APP1
    // segment, and the rest of the original JPEG follows it untouched.
    std::string tagged = original.substr(0, 2);
    tagged += "\xFF\xE1";
    // The segment length is big-endian and counts its own two bytes but not the marker. A block of
    // 300 bytes gives 302, written as 01 2E.
    tagged += static_cast<char>((size + 2) >> 8);
    tagged += static_cast<char>((size + 2) & 0xFF);
    tagged.append(reinterpret_cast<const char*>(block), size);
    tagged += original.substr(2);
    std::free(block);
    pellix_testing::write_content(jpeg, tagged);
}

// Writes a PNG chunk as length, type, body and checksum. The length covers the body alone, while
// the CRC covers type and body, which is why those two are joined first.
void append_chunk(std::string& png, std::string_view type, std::string_view body)
{
    // PNG numbers are big-endian, so the highest byte goes first: 20000 becomes 00 00 4E 20.
    const auto put32 = [&png](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((value >> shift) & 0xFF);
    };
    put32(static_cast<std::uint32_t>(body.size()));
    std::string typed(type);
    typed += body;
    png += typed;
    put32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A valid 20000 x 10000 black-and-white PNG of about 25 KB that decodes to 600 MB of RGB.
void make_huge_png(const std::filesystem::path& path)
{
    constexpr std::uint32_t width = 20'000;
    constexpr std::uint32_t height = 10'000;
    // Each row is one filter byte and 20000 / 8 = 2500 bytes of pixels, so 2501 * 10000 =
    // 25,010,000 zero bytes in all. Zero means "no filter" in the first byte of a row and black in
    // the others.
    const std::string rows(static_cast<std::size_t>(height) * (width / 8 + 1), '\0');
    std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
    // Goes in as the room available and comes back as the bytes used; the buffer is cut to that
    // size afterwards so that no padding ends up in IDAT.
    uLongf packed_size = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 9),
        Z_OK);
    packed.resize(packed_size);
    std::string header;
    for (const std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += static_cast<char>((value >> shift) & 0xFF);
    // The explicit length is needed because the text contains NUL bytes and would otherwise end
    // after the first one. With the two sizes this makes the 13 bytes of IHDR.
    header += std::string("\x01\x00\x00\x00\x00", 5); // 1 bit grey, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", packed);
    append_chunk(png, "IEND", "");
    pellix_testing::write_content(path, png);
}

bool convert(const std::filesystem::path& source, const std::filesystem::path& destination, int max)
{
    return pellix_convert_image(source.c_str(), destination.c_str(), max);
}

TEST(ConvertImage, ShrinksAPhotoToTheLargestSizeKeepingItsShape)
{
    ScratchFolder folder;
    ASSERT_EQ(make_picture(folder / "photo.jpg", 4000, 3000), "");
    ASSERT_TRUE(convert(folder / "photo.jpg", folder / "background.jpg", 1024));
    const Decoded jpeg = read_back(folder / "background.jpg");
    // 1024 / 4000 = 0.256, and 3000 * 0.256 = 768.
    EXPECT_EQ(jpeg.width, 1024);
    EXPECT_EQ(jpeg.height, 768);
    // The red block shrinks to about 205 x 154, so the first point lies inside it, the second to
    // its right and the third below it.
    EXPECT_TRUE(reddish(jpeg.at(20, 20)));
    EXPECT_TRUE(bluish(jpeg.at(1000, 20)));
    EXPECT_TRUE(bluish(jpeg.at(20, 740)));
}

TEST(ConvertImage, TurnsAPhotoUprightByItsExifOrientation)
{
    ScratchFolder folder;
    ASSERT_EQ(make_picture(folder / "phone.jpg", 4000, 3000), "");
    // 6: the stored picture is to be turned a quarter clockwise, its top-left becoming its top-right.
    add_orientation(folder / "phone.jpg", 6);
    ASSERT_TRUE(convert(folder / "phone.jpg", folder / "background.jpg", 1024));
    const Decoded jpeg = read_back(folder / "background.jpg");
    // Upright, the photo is 3000 x 4000, so the height is now the side limited to 1024. The block
    // has become about 154 wide and 205 high and starts near x = 614, which puts (740, 20) inside
    // it.
    EXPECT_EQ(jpeg.width, 768);
    EXPECT_EQ(jpeg.height, 1024);
    EXPECT_TRUE(reddish(jpeg.at(740, 20)));
    EXPECT_TRUE(bluish(jpeg.at(20, 20)));
    EXPECT_TRUE(bluish(jpeg.at(740, 1000)));
}

TEST(ConvertImage, ReadsPngAndHeicAndKeepsSmallerPicturesAsTheyAre)
{
    ScratchFolder folder;
    ASSERT_EQ(make_picture(folder / "wide.png", 600, 400), "");
    const auto heic = run_program({"heif-enc", "-q", "90", "-o", (folder / "wide.heic").string(), (folder / "wide.png").string()});
    ASSERT_EQ(heic.exit_code, 0) << heic.errors;
    // Names say nothing: the content decides.
    std::filesystem::copy_file(folder / "wide.heic", folder / "named.jpg");

    struct Case {
        std::string name;
        std::filesystem::path source;
        int max;
        int width;
        int height;
    };
    // The limit applies to the longer side: 600 x 400 at 300 gives 300 x 200. A limit above 600
    // must not enlarge the picture, and one of exactly 600 must leave its size alone.
    const Case cases[] = {
        {"PNG shrunk", folder / "wide.png", 300, 300, 200},
        {"PNG smaller than the largest size", folder / "wide.png", 1024, 600, 400},
        {"HEIC shrunk", folder / "wide.heic", 150, 150, 100},
        {"HEIC named .jpg", folder / "named.jpg", 600, 600, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one destination, so from the second on a conversion also has to replace
        // an existing file.
        const auto destination = folder / "out.jpg";
        ASSERT_TRUE(convert(c.source, destination, c.max));
        const Decoded jpeg = read_back(destination);
        EXPECT_EQ(jpeg.width, c.width);
        EXPECT_EQ(jpeg.height, c.height);
        // Even the smallest result, 150 x 100, has a red block of 30 x 20, so (4, 4) is well
        // inside it and the opposite corner well outside.
        EXPECT_TRUE(reddish(jpeg.at(4, 4)));
        EXPECT_TRUE(bluish(jpeg.at(c.width - 4, c.height - 4)));
    }
}

TEST(ConvertImage, RefusesWhatItCannotConvertAndLeavesTheDestinationAlone)
{
    ScratchFolder folder;
    ASSERT_EQ(make_picture(folder / "photo.jpg", 64, 48), "");
    pellix_testing::write_content(folder / "notes.jpg", "not a picture");
    const std::string photo = pellix_testing::file_content(folder / "photo.jpg");
    // The first third still begins like a real JPEG, so the start of the file alone doesn't give
    // the damage away.
    pellix_testing::write_content(folder / "cut.jpg", photo.substr(0, photo.size() / 3));
    make_huge_png(folder / "huge.png");
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
    // of failing.
    ASSERT_EQ(::mkfifo((folder / "fifo.jpg").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "read-only");
    ASSERT_EQ(::chmod((folder / "read-only").c_str(), 0555), 0);

    struct Case {
        std::string name;
        std::filesystem::path source;
        int max;
    };
    const Case cases[] = {
        {"largest size 0", folder / "photo.jpg", 0},
        {"negative largest size", folder / "photo.jpg", -1},
        {"text", folder / "notes.jpg", 1024},
        {"cut short", folder / "cut.jpg", 1024},
        {"200 megapixels by its header", folder / "huge.png", 1024},
        {"FIFO", folder / "fifo.jpg", 1024},
        {"folder", folder.path(), 1024},
        {"missing", folder / "missing.jpg", 1024},
    };
    const auto destination = folder / "background.jpg";
    // Known content in the destination reveals a refused conversion that truncates or replaces it
    // before giving up.
    pellix_testing::write_content(destination, "the old background");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(convert(c.source, destination, c.max));
        EXPECT_EQ(pellix_testing::file_content(destination), "the old background");
    }
    // NULL can't pass through convert(), which takes paths, so these calls go straight to the C
    // function.
    EXPECT_FALSE(pellix_convert_image(nullptr, destination.c_str(), 1024));
    EXPECT_FALSE(pellix_convert_image((folder / "photo.jpg").c_str(), nullptr, 1024));
    // Only the fixtures and the old background remain: no partial file was left anywhere.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    // photo.jpg, notes.jpg, cut.jpg, huge.png, fifo.jpg, the read-only folder and background.jpg
    // make seven. A fixture added above changes this number.
    EXPECT_EQ(entries, 7u);
    // Root may write whatever the permission bits say, so the refusal can be expected only of
    // other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(convert(folder / "photo.jpg", folder / "read-only" / "background.jpg", 1024));
    }
}

} // namespace
} // namespace pellix_bridge::media
