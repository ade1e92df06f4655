#pragma once

// The library: one record for each recording bundle and the full-text transcript of each
// transcribed recording, in the SQLite file "library.sqlite" of the application's data folder.
//
// One connection serves the whole process, behind the "library lock"; every operation takes the
// lock for as long as it touches the database, so a Library may be called from any thread. Other
// processes on the same file wait up to 5 s for each other (WAL journal, busy timeout). The
// library publishes no events: callers announce a change once their call has succeeded.

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/domain/transcript.hpp"
#include "pellix_core/result.hpp"

namespace pellix_storage::library {

inline constexpr std::string_view library_file_name = "library.sqlite";

class Library {
public:
    // Opens "library.sqlite" in the data folder (which must exist), creating the file when it is
    // missing, and brings its schema up to date. Each schema step commits together with its
    // version number, so a step that fails leaves the file as it was before that step. A file
    // whose version is newer than this build knows is used as found.
    [[nodiscard]] static pellix_core::Result<Library> open(const std::filesystem::path& data_dir);

    Library(Library&&) noexcept;
    Library& operator=(Library&&) noexcept;
    ~Library();

    using RecordingId = pellix_core::domain::recording::RecordingId;
    using RecordingMeta = pellix_core::domain::recording::RecordingMeta;
    using SearchHit = pellix_core::domain::transcript::SearchHit;

    // A record whose id or bundle path is already stored is refused with SQLite's constraint
    // message.
    [[nodiscard]] pellix_core::Result<void> insert(const RecordingMeta& meta);

    // NotFound "recording {id}" when there is no such record.
    [[nodiscard]] pellix_core::Result<RecordingMeta> get(const RecordingId& id) const;

    // Every record, newest first. One stored row that does not read as a record fails the whole
    // call (and is logged with its id, so it can be repaired).
    [[nodiscard]] pellix_core::Result<std::vector<RecordingMeta>> list() const;

    // Replaces the recording's searchable transcript text in one transaction: on failure the
    // previous text stays.
    [[nodiscard]] pellix_core::Result<void> set_transcript(const RecordingId& id, std::string_view body);
    // Removes the recording's transcript text; no text is no error.
    [[nodiscard]] pellix_core::Result<void> clear_transcript(const RecordingId& id);

    // Stores the title without the Unicode white space at its ends. InvalidInput "title cannot
    // be empty" when nothing else is left (the database is not touched); NotFound
    // "recording {id}" when there is no such record.
    [[nodiscard]] pellix_core::Result<void> rename(const RecordingId& id, std::string_view title);

    // Moves the recording's bundle folder to the Trash, then removes its record and transcript
    // together. A bundle folder that is already gone is no error. The folder is moved only when
    // it is an existing folder, named by an absolute path, whose name ends in ".pellix":
    // InvalidInput "invalid path" otherwise. When the Trash refuses: Storage
    // "moving to Trash: {reason}". In both cases the library is unchanged. Should removing the
    // rows fail after the move, the rows stay, and deleting again completes the removal.
    [[nodiscard]] pellix_core::Result<void> delete_recording(const RecordingId& id);

    // Records whose transcript holds every word of the query as a word prefix (case and
    // diacritics ignored), with a snippet of the matching text, and records whose title holds
    // every word (case ignored); in list order. A query without words gives every record.
    // Nothing in the query acts as full-text syntax.
    [[nodiscard]] pellix_core::Result<std::vector<SearchHit>> search(std::string_view query) const;

private:
    struct Shared;
    class LockedConnection;

    explicit Library(std::unique_ptr<Shared> shared);

    // Takes the library lock; it is held until the returned value goes out of scope.
    LockedConnection conn() const;

    std::unique_ptr<Shared> m_shared;
};

} // namespace pellix_storage::library
