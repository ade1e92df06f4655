/*
 * Checks that saving an editor project replaces editor.json as a whole or leaves it as it was.
 * Most tests save into a scratch folder and compare the file's bytes, or the project parsed back
 * from them, with what went in. The failure cases also check what is left on disk afterwards. The
 * last test lets eight threads save to one bundle under different spellings of its path.
 */
#include <atomic>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../file/scratch_folder.hpp"
#include "pellix_core/domain/editor_project.hpp"
#include "pellix_storage/project/editor_document.hpp"

namespace pellix_storage::project {
namespace {

namespace fs = std::filesystem;
using file::testing::file_content;
using file::testing::ScratchFolder;
using file::testing::write_content;
using pellix_core::ErrorKind;
using pellix_core::domain::editor::ClipSegment;
using pellix_core::domain::editor::EditorProject;
using pellix_core::domain::editor::start_look;

// A project whose size grows with `cuts`, so that torn writes of two projects would show.
EditorProject project_with_cuts(std::uint32_t cuts)
{
    EditorProject project;
    project.style = start_look();
    project.zoom.default_scale = 2;
    // The bound is inclusive, so there is one segment more than cuts: 0 gives a single segment,
    // and 2 gives 0 to 900, 1000 to 1900 and 2000 to 2900 ms.
    for (std::uint32_t cut = 0; cut <= cuts; ++cut)
        project.segments.push_back({.start_ms = cut * 1000, .end_ms = cut * 1000 + 900, .speed = 1});
    return project;
}

TEST(EditorDocument, IsWrittenIndentedAndReadsBackAsTheSavedProject)
{
    ScratchFolder bundle;
    EditorProject project = project_with_cuts(2);
    project.version = 7; // written as given: bringing it to 1 is the caller's business
    ASSERT_TRUE(save_editor_document(bundle.path(), project));
    std::string content = file_content(bundle.path() / "editor.json");
    EXPECT_EQ(content, *project.serialize(pellix_core::json::Layout::Pretty));
    EXPECT_TRUE(content.starts_with("{\n  \"version\": 7,\n  \"style\": {\n"));
    EXPECT_TRUE(content.ends_with("\n  \"masks\": []\n}"));
    EXPECT_EQ(EditorProject::deserialize(content), project);
    // The temporary file must be gone after a successful save, having been renamed into place.
    EXPECT_FALSE(fs::exists(bundle.path() / "editor.json.tmp"));

    // Saving a smaller project over a larger one shows that no tail of the old text remains, which
    // would keep the file from parsing.
    EditorProject shorter = project_with_cuts(0);
    ASSERT_TRUE(save_editor_document(bundle.path(), shorter));
    EXPECT_EQ(EditorProject::deserialize(file_content(bundle.path() / "editor.json")), shorter);
}

TEST(EditorDocument, FailuresAreIoErrorsAndKeepThePreviousDocument)
{
    ScratchFolder folder;
    // Saving doesn't create the bundle folder; a missing one is an error.
    auto missing = save_editor_document(folder.path() / "gone.pellix", project_with_cuts(1));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), ErrorKind::Io);

    // A folder that isn't empty sits where the document belongs, so a rename can't replace it and
    // its content must survive.
    fs::create_directories(folder.path() / "editor.json" / "occupied");
    auto blocked = save_editor_document(folder.path(), project_with_cuts(1));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().display(), "I/O error: Is a directory");
    EXPECT_TRUE(fs::is_directory(folder.path() / "editor.json" / "occupied"));
}

TEST(EditorDocument, ANumberThatIsNotFiniteIsRefusedBeforeAnythingIsWritten)
{
    ScratchFolder bundle;
    write_content(bundle.path() / "editor.json", "previous");
    EditorProject project = project_with_cuts(1);
    // Two segments exist for one cut, so index 1 is the last. The message names the field's path
    // without that index.
    project.segments[1].speed = std::numeric_limits<double>::quiet_NaN();
    auto saved = save_editor_document(bundle.path(), project);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().display(),
        "invalid input: editor document holds a number that is not finite at `segments.speed`");
    EXPECT_EQ(file_content(bundle.path() / "editor.json"), "previous");
    EXPECT_FALSE(fs::exists(bundle.path() / "editor.json.tmp"));
}

// Without one lock per bundle, two saves truncate and write the same temporary file at once, and
// the rename can put a mix of both, or nothing, in place.
TEST(EditorDocument, RacingSavesOfOneBundleLeaveOneWholeDocument)
{
    ScratchFolder bundle;
    // Spelt differently, the same folder.
    const fs::path spellings[] = {bundle.path(), bundle.path() / ".", bundle.path() / "sub" / ".."};
    // The spelling through sub and .. only resolves once sub exists, so it is created before any
    // thread starts.
    fs::create_directory(bundle.path() / "sub");
    std::vector<EditorProject> projects;
    // The sizes run from 1 to 281 segments in steps of 40, so each project differs from the others
    // and a mix would equal none.
    for (std::uint32_t cuts = 0; cuts < 8; ++cuts)
        projects.push_back(project_with_cuts(cuts * 40));

    std::atomic<int> failures = 0;
    std::atomic<bool> go = false;
    {
        std::vector<std::jthread> threads;
        for (std::size_t thread = 0; thread < projects.size(); ++thread) {
            threads.emplace_back([&, thread] {
                // Threads wait here until all have been started, so that their saves overlap
                // instead of running one after another.
                while (!go)
                    std::this_thread::yield();
                for (int round = 0; round < 40; ++round) {
                    // The index shifts with thread and round, so in one round neighbouring threads
                    // use different spellings: in round 0, threads 0, 1 and 2 take the first,
                    // second and third.
                    if (!save_editor_document(spellings[(thread + round) % 3], projects[thread]))
                        ++failures;
                }
            });
        }
        // Leaving this scope joins the threads, so the checks below see the result of all 320
        // saves.
        go = true;
    }
    EXPECT_EQ(failures, 0);
    auto stored = EditorProject::deserialize(file_content(bundle.path() / "editor.json"));
    ASSERT_TRUE(stored) << stored.error().display();
    // Which save comes last is open, so any of the eight projects will do, provided it is
    // complete.
    EXPECT_NE(std::find(projects.begin(), projects.end(), *stored), projects.end());
}

} // namespace
} // namespace pellix_storage::project
