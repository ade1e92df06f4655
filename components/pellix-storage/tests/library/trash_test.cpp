/*
 * Checks that deleting a recording moves its bundle to the Trash and drops its rows, and that a
 * failed move changes neither. The fixture builds a library with one recording, a bundle on disk
 * and a transcript. The delete then runs in a forked child with its own environment, and only its
 * display text comes back. The parent afterwards judges the outcome from the folders, a newly
 * opened library and a raw SQL count.
 */
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "test_database.hpp"

namespace pellix_storage::library {
namespace {

using pellix_core::ErrorKind;
using pellix_core::domain::recording::BundlePath;
using pellix_core::domain::recording::RecordingMeta;
using testing::RawDatabase;
using testing::run_in_child;
using testing::sample_record;
using testing::TemporaryFolder;

// A home, a data folder and a recordings folder on one file system, so GIO picks the home Trash
// under the data folder. GIO reads HOME and XDG_DATA_HOME once per process, so every delete that
// reaches the Trash runs in a child of its own, which sets them first.
class LibraryTrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(app_data());
        // The library is local to SetUp, so the fixture holds no open library when the child is
        // forked later; both sides open their own.
        auto library = Library::open(app_data());
        ASSERT_TRUE(library) << library.error().display();
        record = sample_record("Demo take", root.path());
        auto bundle = project::create_bundle_dir(root.path() / "recordings", record.id, record.title);
        ASSERT_TRUE(bundle) << bundle.error().display();
        // The sample's path is only made up, so it is replaced by the folder really created,
        // before insert stores the record.
        record.bundle_path = BundlePath(*bundle);
        std::ofstream(*bundle / "project.json") << "{}";
        ASSERT_TRUE(library->insert(record));
        ASSERT_TRUE(library->set_transcript(record.id, "the words of the talk"));
    }

    std::filesystem::path home() const { return root.path() / "home"; }
    std::filesystem::path app_data() const { return root.path() / "app-data"; }

    // The delete's display text, or "ok".
    std::string delete_in_child(const std::filesystem::path& data_home)
    {
        // Capturing by reference works because fork copies the parent's memory, and the setenv
        // calls change the child's environment alone.
        return run_in_child([&] {
            setenv("HOME", home().c_str(), 1);
            setenv("XDG_DATA_HOME", data_home.c_str(), 1);
            auto library = Library::open(app_data());
            if (!library)
                return library.error().display();
            auto deleted = library->delete_recording(record.id);
            return deleted ? std::string("ok") : deleted.error().display();
        });
    }

    std::int64_t transcript_rows()
    {
        RawDatabase database(app_data() / "library.sqlite");
        return database.integer("SELECT count(*) FROM transcripts");
    }

    TemporaryFolder root;
    RecordingMeta record;
};

TEST_F(LibraryTrash, DeleteMovesTheBundleToTheTrashAndRemovesBothRows)
{
    std::filesystem::path data_home = root.path() / "data";
    ASSERT_EQ(delete_in_child(data_home), "ok");

    std::string name = record.bundle_path.to_path().filename().string();
    EXPECT_FALSE(std::filesystem::exists(record.bundle_path.to_path()));
    // The Trash starts out empty, so nothing there can clash with the bundle's name and it is kept
    // unchanged.
    EXPECT_TRUE(std::filesystem::is_regular_file(data_home / "Trash" / "files" / name / "project.json"));
    EXPECT_TRUE(std::filesystem::is_directory(data_home / "Trash" / "files" / name / "captions"));
    // A home Trash keeps the content under files and a matching .trashinfo entry under info.
    std::ifstream info(data_home / "Trash" / "info" / (name + ".trashinfo"));
    std::string first_line;
    std::getline(info, first_line);
    EXPECT_EQ(first_line, "[Trash Info]");

    auto library = Library::open(app_data());
    ASSERT_TRUE(library);
    EXPECT_EQ(library->get(record.id).error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(transcript_rows(), 0);
}

TEST_F(LibraryTrash, AnUnusableTrashLeavesTheLibraryAndTheFolderAsTheyWere)
{
    // A regular file as the data home means no Trash folder can be created below it, which makes
    // the move fail.
    std::filesystem::path not_a_folder = root.path() / "data-is-a-file";
    std::ofstream(not_a_folder) << "x";
    std::string result = delete_in_child(not_a_folder);
    // Only the prefix is compared, so the wording after it may vary; the full text is shown on a
    // mismatch.
    EXPECT_TRUE(result.starts_with("storage error: moving to Trash: ")) << result;

    EXPECT_TRUE(std::filesystem::is_regular_file(record.bundle_path.to_path() / "project.json"));
    auto library = Library::open(app_data());
    ASSERT_TRUE(library);
    auto kept = library->get(record.id);
    ASSERT_TRUE(kept) << kept.error().display();
    // Whole-record equality shows that the failed delete altered no field, and the count below
    // that the transcript stayed too.
    EXPECT_EQ(*kept, record);
    EXPECT_EQ(transcript_rows(), 1);
}

} // namespace
} // namespace pellix_storage::library
