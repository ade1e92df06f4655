#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "pellix_core/result.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"
#include "pellix_transcribe/transcript/transcript_file.hpp"

namespace pellix_transcribe::file {
namespace {

namespace fs = std::filesystem;
using pellix_core::ErrorKind;
using pellix_testing::ScratchFolder;

// What a reader made of a path: "none", "read", or the kind of its error.
using Reader = std::function<std::string(const fs::path&)>;

template <class T>
std::string outcome_of(const pellix_core::Result<std::optional<T>>& read)
{
    if (!read)
        return std::string(pellix_core::kind_name(read.error().kind()));
    return *read ? "read" : "none";
}

// Both readers of bundle files meet the same things where a file should be.
TEST(BundleFileReaders, AFolderOrAFifoIsAnIoErrorWithoutWaitingAndNothingThereIsNone)
{
    struct ReaderCase {
        const char* name;
        Reader read;
    };
    const ReaderCase readers[] = {
        {"transcript", [](const fs::path& path) { return outcome_of(transcript::read_transcript(path)); }},
        {"caption track", [](const fs::path& path) { return outcome_of(captions::read_caption_track(path)); }},
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}, "none"},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }, "Io"},
        // nobody ever writes to it: opening it the usual way would wait for ever
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "Io"},
        {"a link to nothing", [](const fs::path& path) { fs::create_symlink("gone.json", path); }, "none"},
        {"an empty file", [](const fs::path& path) { pellix_testing::write_content(path, ""); }, "Serialization"},
    };
    for (const ReaderCase& reader : readers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
            ScratchFolder folder;
            fs::path path = folder / "file.json";
            c.make(path);
            EXPECT_EQ(reader.read(path), c.expected);
        }
    }
}

} // namespace
} // namespace pellix_transcribe::file
