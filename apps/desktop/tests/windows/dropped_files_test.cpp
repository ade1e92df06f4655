// Which entries of a drop's uri-list are local files: a table of entries against files, a
// folder and a FIFO the test makes.

#include "windows/dropped_files.hpp"

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::windows {
namespace {

TEST(DroppedFiles, OnlyLocalRegularFilesDecodedOnceInOrder)
{
    pellix_testing::ScratchFolder scratch;
    const std::string root = scratch.path().string();
    // The name %41.mp4 holds a literal percent sign. Its URI spells it %2541, which decodes once
    // to %41; a second decoding would give A.mp4, which is never made.
    for (const char* name : {"a b.mov", "x.pdf", "%41.mp4", "é.m4v"})
        std::ofstream(root + "/" + name) << "x";
    std::filesystem::create_directory(root + "/folder.mov");
    // Asserted because without the FIFO its row would still pass, as a missing file, and prove
    // nothing about file types.
    ASSERT_EQ(::mkfifo((root + "/pipe.mov").c_str(), 0600), 0);
    // The link's row expects the link's own path back, not that of x.pdf behind it.
    std::filesystem::create_symlink(root + "/x.pdf", root + "/link.pdf");

    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> files;
    };
    // An empty list means the entry is refused. Several refused rows name x.pdf, which exists, so
    // only the entry's form can rule them out: cutting at the encoded NUL or dropping the query
    // would wrongly yield that file.
    const std::vector<Case> cases = {
        {"a space, encoded", "file://" + root + "/a%20b.mov\r\n", {root + "/a b.mov"}},
        {"localhost and no final line break", "file://localhost" + root + "/x.pdf", {root + "/x.pdf"}},
        {"decoded once only", "file://" + root + "/%2541.mp4\r\n", {root + "/%41.mp4"}},
        {"UTF-8, encoded", "file://" + root + "/%C3%A9.m4v\n", {root + "/é.m4v"}},
        {"a link to a file", "file://" + root + "/link.pdf\n", {root + "/link.pdf"}},
        {"order kept, comments and blanks skipped",
            "# a comment\r\nfile://" + root + "/x.pdf\r\n\r\n  file://" + root + "/a%20b.mov  \r\n",
            {root + "/x.pdf", root + "/a b.mov"}},
        {"a folder", "file://" + root + "/folder.mov\n", {}},
        {"a FIFO", "file://" + root + "/pipe.mov\n", {}},
        {"missing", "file://" + root + "/gone.mov\n", {}},
        {"another host", "file://example.org" + root + "/x.pdf\n", {}},
        {"a remote URI", "https://example.org/x.mov\n", {}},
        {"a plain path", root + "/x.pdf\n", {}},
        {"an encoded NUL", "file://" + root + "/x.pdf%00.mov\n", {}},
        {"a broken escape", "file://" + root + "/x%2.pdf\n", {}},
        {"a relative path", "file:x.pdf\n", {}},
        {"a query", "file://" + root + "/x.pdf?y\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dropped_files(c.list), c.files) << c.what;
}

TEST(DroppedFiles, ATestsListBecomesTheUriListADropCarries)
{
    pellix_testing::ScratchFolder scratch;
    const std::string root = scratch.path().string();
    std::ofstream(root + "/100% #1 ?.mov") << "x";
    // Percent, space, hash and question mark become %25, %20, %23 and %3F, while the https entry
    // passes unchanged. Every entry, the last included, ends in CRLF.
    EXPECT_EQ(uri_list_of({root + "/100% #1 ?.mov", "https://example.org/a.mov"}),
        "file://" + root + "/100%25%20%231%20%3F.mov\r\nhttps://example.org/a.mov\r\n");
    // Round trip: the remote URI and the folder root drop out, leaving the one regular file under
    // its original name.
    EXPECT_EQ(dropped_files(uri_list_of({root + "/100% #1 ?.mov", "https://example.org/a.mov", root})),
        std::vector<std::string>{root + "/100% #1 ?.mov"});
}

} // namespace
} // namespace pellix_desktop_lib::windows
