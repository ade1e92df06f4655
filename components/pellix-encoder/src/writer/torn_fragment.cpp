#include "pellix_encoder/writer/torn_fragment.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

namespace pellix_encoder::writer {
namespace {

namespace fs = std::filesystem;
using pellix_core::CoreError;

struct Box {
    std::string_view type;
    std::uintmax_t size;
};

std::uintmax_t big_endian(const unsigned char* bytes, std::size_t count)
{
    std::uintmax_t value = 0;
    for (std::size_t index = 0; index < count; ++index)
        value = (value << 8) | bytes[index];
    return value;
}

// The box header at `offset`, or nothing where no whole header fits before `file_size`. A size
// of 0 ("to the end of the file") is answered as the rest of the file.
std::optional<Box> read_box(std::ifstream& in, std::uintmax_t offset, std::uintmax_t file_size,
    std::array<char, 5>& type)
{
    if (file_size - offset < 8)
        return std::nullopt;
    std::array<unsigned char, 16> header{};
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(header.data()), 8);
    if (!in)
        return std::nullopt;
    std::copy_n(header.begin() + 4, 4, type.begin());
    std::uintmax_t size = big_endian(header.data(), 4);
    if (size == 1) {
        if (file_size - offset < 16)
            return std::nullopt;
        in.read(reinterpret_cast<char*>(header.data() + 8), 8);
        if (!in)
            return std::nullopt;
        size = big_endian(header.data() + 8, 8);
    } else if (size == 0) {
        size = file_size - offset;
    }
    return Box{std::string_view(type.data(), 4), size};
}

} // namespace

pellix_core::Result<std::uintmax_t> cut_torn_fragment(const fs::path& movie)
{
    std::error_code error;
    const std::uintmax_t file_size = fs::file_size(movie, error);
    if (error)
        return std::unexpected(CoreError(pellix_core::IoError(error)));
    std::ifstream in(movie, std::ios::binary);
    if (!in)
        return std::unexpected(CoreError(pellix_core::IoError(std::make_error_code(std::errc::io_error),
            "could not open " + movie.filename().string())));

    // Where the movie last ended whole: after any box but a fragment's index, whose samples
    // follow it in a box of their own.
    std::uintmax_t whole_end = 0;
    std::uintmax_t offset = 0;
    bool fragmented = false;
    bool has_header = false;
    std::array<char, 5> type{};
    while (offset < file_size) {
        const auto box = read_box(in, offset, file_size, type);
        if (!box)
            break;
        if (box->size < 8)
            return 0; // not boxes as a movie writer writes them: nothing can be told
        if (box->size > file_size - offset)
            break;
        offset += box->size;
        if (box->type == "moof") {
            fragmented = true;
            continue;
        }
        has_header = has_header || box->type == "moov";
        whole_end = offset;
    }
    if (!fragmented || !has_header || whole_end == file_size)
        return 0;
    in.close();
    fs::resize_file(movie, whole_end, error);
    if (error)
        return std::unexpected(CoreError(pellix_core::IoError(error)));
    return file_size - whole_end;
}

} // namespace pellix_encoder::writer
