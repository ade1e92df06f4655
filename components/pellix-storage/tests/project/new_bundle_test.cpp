#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_storage/project/new_bundle.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_storage::project {
namespace {

using pellix_core::Result;
using pellix_core::domain::recording::RecordingId;
using pellix_testing::ScratchFolder;

RecordingId id_of(const char* text)
{
    return *RecordingId::parse(text);
}

// Hands out the given ids in turn.
IdSource ids(std::vector<RecordingId> list)
{
    return [list = std::move(list), next = std::size_t{0}]() mutable -> Result<RecordingId> { return list.at(next++); };
}

const RecordingId first = id_of("3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c");
const RecordingId second = id_of("a1b2c3d4-0000-4000-8000-000000000001");

TEST(NewBundle, NewFolderWithCaptionsInMissingRecordingsFolder)
{
    ScratchFolder root;
    auto bundle = create_new_bundle(root / "Videos" / "Pellix", "Demo", ids({first}));
    ASSERT_TRUE(bundle) << bundle.error().display();
    EXPECT_EQ(bundle->id, first);
    EXPECT_EQ(bundle->path, root / "Videos" / "Pellix" / "Demo-3f2c1a9e.pellix");
    EXPECT_TRUE(std::filesystem::is_directory(bundle->path / "captions"));
}

// Two recordings whose titles and first id digits agree must not share a folder: the failure path
// of the second would delete the first one's recording.
TEST(NewBundle, FolderOfAnotherRecordingIsPassedOver)
{
    ScratchFolder root;
    const std::filesystem::path taken = root / "Demo-3f2c1a9e.pellix";
    std::filesystem::create_directories(taken);
    pellix_testing::write_content(taken / "recording.mov", "another recording");

    auto bundle = create_new_bundle(root.path(), "Demo", ids({first, second}));
    ASSERT_TRUE(bundle) << bundle.error().display();
    EXPECT_EQ(bundle->id, second);
    EXPECT_EQ(bundle->path, root / "Demo-a1b2c3d4.pellix");
    EXPECT_EQ(pellix_testing::file_content(taken / "recording.mov"), "another recording");
    EXPECT_FALSE(std::filesystem::exists(taken / "captions"));
}

TEST(NewBundle, RefusedBeforeAnythingIsCreated)
{
    struct Case {
        const char* name;
        std::string folder; // inside the scratch folder
        std::string expected;
    };
    const std::vector<Case> cases{
        // Paths are bytes on Linux; the library and the module would store or open another one.
        {"recordings folder not UTF-8", "Vid\xff/Pellix", "invalid input: recordings folder path is not valid UTF-8"},
        {"recordings folder below a file", "file/Pellix", "I/O error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder root;
        pellix_testing::write_content(root / "file", "");
        auto bundle = create_new_bundle(root / c.folder, "Demo", ids({first}));
        ASSERT_FALSE(bundle);
        EXPECT_TRUE(bundle.error().display().starts_with(c.expected)) << bundle.error().display();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 1);
    }
}

} // namespace
} // namespace pellix_storage::project
