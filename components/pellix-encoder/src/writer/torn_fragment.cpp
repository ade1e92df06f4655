#include "pellix_encoder/writer/torn_fragment.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

pellix_core::CoreError io_error(int code, const fs::path& movie)
{
    return CoreError(pellix_core::IoError(std::error_code(code, std::generic_category()), movie.filename().string()));
}

struct OpenFile {
    int fd;
    ~OpenFile() { ::close(fd); }
};

// Cuts `movie` to `length` unless another process has it open: a recorder still writing it
// would go on writing where it was and leave a hole. A write lease is granted only on a file no
// one else has open; a file system without leases is cut all the same. Answers whether it cut.
pellix_core::Result<bool> cut_unless_open(const fs::path& movie, std::uintmax_t length)
{
    const OpenFile file{::open(movie.c_str(), O_RDWR | O_CLOEXEC)};
    if (file.fd < 0)
        return std::unexpected(io_error(errno, movie));
    const bool leased = ::fcntl(file.fd, F_SETLEASE, F_WRLCK) == 0;
    if (!leased && (errno == EAGAIN || errno == EBUSY))
        return false;
    const bool cut = ::ftruncate(file.fd, static_cast<off_t>(length)) == 0;
    const int cut_error = errno;
    if (leased)
        static_cast<void>(::fcntl(file.fd, F_SETLEASE, F_UNLCK));
    if (!cut)
        return std::unexpected(io_error(cut_error, movie));
    return true;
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
    const bool cut = PELLIX_TRY(cut_unless_open(movie, whole_end));
    return cut ? file_size - whole_end : 0;
}

} // namespace pellix_encoder::writer
