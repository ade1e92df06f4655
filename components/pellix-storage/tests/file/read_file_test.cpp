/*
 * Tests read_file against real files in a scratch folder: regular files must come back byte for
 * byte, and other paths must fail with a definite error code.
 */
#include <cerrno>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pellix_storage/file/read_file.hpp"
#include "scratch_folder.hpp"

namespace pellix_storage::file {
namespace {

using testing::ScratchFolder;
using testing::write_content;

TEST(ReadFile, GivesTheWholeContentOfARegularFile)
{
    ScratchFolder folder;
    // Covers empty, short, binary and long content. The explicit length 3 keeps the bytes after
    // the NUL, where a plain literal would stop.
    const std::string contents[] = {"", "{}", std::string("\xff\0x", 3), std::string(200000, 'y')};
    for (const std::string& content : contents) {
        write_content(folder.path() / "file", content);
        EXPECT_EQ(read_file(folder.path() / "file"), content);
    }
}

TEST(ReadFile, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    ScratchFolder folder;
    struct Case {
        const char* name;
        std::filesystem::path path;
        int expected;
    };
    // Opening a pipe for reading normally blocks until a writer appears, so a plain open would
    // hang the test.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    const Case cases[] = {
        {"missing", folder.path() / "missing.json", ENOENT},
        {"folder", folder.path(), EISDIR},
        {"pipe with no writer", folder.path() / "pipe", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_file(c.path);
        // Stops here on an unexpected success, which has no error to read below.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code().value(), c.expected);
    }
}

} // namespace
} // namespace pellix_storage::file
