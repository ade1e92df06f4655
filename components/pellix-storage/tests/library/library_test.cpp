/*
 * Checks the library against a real SQLite file in a fresh temporary folder per scenario. Most
 * tests act through Library and then look at the same file through RawDatabase, a second
 * connection that shows the stored text and can plant rows or schema versions the library would
 * not write itself. The groups follow a record's life: opening and migrating, inserting and
 * reading back, renaming, transcripts and deletion. Refused operations are checked by their error
 * and, in several tests, by what must still be in the file or on disk.
 */
#include <gtest/gtest.h>

#include "pellix_core/log/log.hpp"
#include "pellix_storage/library/library.hpp"
#include "test_database.hpp"

namespace pellix_storage::library {
namespace {

using pellix_core::ErrorKind;
using pellix_core::domain::recording::BundlePath;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;
using pellix_core::time::UtcTime;
using testing::RawDatabase;
using testing::sample_record;
using testing::TemporaryFolder;

// The schema as SQLite keeps it: each CREATE statement's text as it was executed, without the
// closing semicolon.
constexpr std::string_view recordings_table_sql = "CREATE TABLE recordings (\n"
                                                  "        id          TEXT PRIMARY KEY,\n"
                                                  "        title       TEXT NOT NULL,\n"
                                                  "        kind        TEXT NOT NULL,\n"
                                                  "        created_at  TEXT NOT NULL,\n"
                                                  "        duration_ms INTEGER NOT NULL DEFAULT 0,\n"
                                                  "        bundle_path TEXT NOT NULL UNIQUE\n"
                                                  "    )";
constexpr std::string_view created_at_index_sql = "CREATE INDEX recordings_created_at ON recordings(created_at DESC)";
constexpr std::string_view transcripts_table_sql = "CREATE VIRTUAL TABLE transcripts USING fts5(\n"
                                                   "        recording_id UNINDEXED,\n"
                                                   "        body,\n"
                                                   "        tokenize = 'unicode61 remove_diacritics 2'\n"
                                                   "    )";

std::filesystem::path database_file(const TemporaryFolder& folder)
{
    return folder.path() / "library.sqlite";
}

// Hands the opened library to the caller. Tests that want the file closed before they inspect it
// put the returned object in a block of its own.
Library open_library(const TemporaryFolder& folder)
{
    auto library = Library::open(folder.path());
    EXPECT_TRUE(library) << library.error().display();
    return std::move(*library);
}

// Reads the CREATE text of a table or index from sqlite_master. A name that does not exist gives
// an empty string, so tests can check for absence by comparing with "".
std::string schema_sql(RawDatabase& database, std::string_view name)
{
    auto rows = database.texts("SELECT sql FROM sqlite_master WHERE name = '" + std::string(name) + "'");
    return rows.empty() ? std::string() : rows[0];
}

// Takes one parenthesised SQL row whose values follow the column list below. It bypasses the
// library's conversions, so a test can store times, kinds and ids that the library has to
// interpret or refuse when reading.
void insert_raw_row(RawDatabase& database, std::string_view values)
{
    database.execute(
        "INSERT INTO recordings (id, title, kind, created_at, duration_ms, bundle_path) VALUES " + std::string(values));
}

// --- opening and migrating ---

TEST(LibraryOpen, ANewFileGetsBothScriptsVerbatimAndVersionTwo)
{
    TemporaryFolder folder;
    {
        Library library = open_library(folder);
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(database_file(folder)));
    RawDatabase database(database_file(folder));
    EXPECT_EQ(database.integer("PRAGMA user_version"), 2);
    EXPECT_EQ(schema_sql(database, "recordings"), recordings_table_sql);
    EXPECT_EQ(schema_sql(database, "recordings_created_at"), created_at_index_sql);
    EXPECT_EQ(schema_sql(database, "transcripts"), transcripts_table_sql);
    // WAL mode is recorded in the database file, so this second connection reports it although it
    // did not set it.
    EXPECT_EQ(database.texts("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST(LibraryOpen, MigrationsRunFromTheStoredVersionUpward)
{
    struct Case {
        std::string name;
        std::string prepared; // run on a fresh file before the library opens it
        std::int64_t version_after;
        bool has_transcripts;
    };
    // Version 1 starts with script 1's table and index in place; running that script again would
    // fail because they exist, so success shows that script 2 ran alone. Version 7 is above the
    // newest version, 2: nothing runs, the number stays, and there is no transcripts table.
    // Version -3 is treated like 0, so both scripts run and the version ends at 2.
    const Case cases[] = {
        {"version 1 gets script 2 alone",
            std::string(recordings_table_sql) + ";" + std::string(created_at_index_sql) + "; PRAGMA user_version = 1;",
            2, true},
        {"version 7 gets nothing and opens", "PRAGMA user_version = 7;", 7, false},
        {"a negative version counts as none", "PRAGMA user_version = -3;", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        {
            RawDatabase database(database_file(folder));
            database.execute(c.prepared);
        }
        {
            Library library = open_library(folder);
        }
        RawDatabase database(database_file(folder));
        EXPECT_EQ(database.integer("PRAGMA user_version"), c.version_after);
        // Both sides are booleans: the lookup returns an empty text exactly when the table is
        // missing.
        EXPECT_EQ(schema_sql(database, "transcripts").empty(), !c.has_transcripts);
        if (c.has_transcripts) {
            EXPECT_EQ(schema_sql(database, "recordings"), recordings_table_sql);
        }
    }
}

TEST(LibraryOpen, AScriptThatFailsPartWayLeavesNothingBehindAndTheNextStartSucceeds)
{
    TemporaryFolder folder;
    {
        // An index of that name makes the second statement of script 1 fail after its first
        // statement created the table.
        RawDatabase database(database_file(folder));
        database.execute("CREATE TABLE blocker (x); CREATE INDEX recordings_created_at ON blocker(x);");
    }
    auto failed = Library::open(folder.path());
    // The opening reports SQLite's own error to the caller instead of returning a library with
    // half a schema.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Storage);
    EXPECT_NE(failed.error().message().find("already exists"), std::string::npos) << failed.error().message();
    {
        RawDatabase database(database_file(folder));
        // The version and the table must go back together. If the table from the first statement
        // stayed behind, the next start would run script 1 again and stop at that statement, even
        // with the blocker dropped.
        EXPECT_EQ(database.integer("PRAGMA user_version"), 0);
        EXPECT_EQ(schema_sql(database, "recordings"), "");
        database.execute("DROP TABLE blocker");
    }
    {
        Library library = open_library(folder);
    }
    RawDatabase database(database_file(folder));
    EXPECT_EQ(database.integer("PRAGMA user_version"), 2);
}

TEST(LibraryOpen, AFileThatCannotBeOpenedNamesThePath)
{
    TemporaryFolder folder;
    // SQLite can create a missing database file but not a missing folder, so this open fails. The
    // message must carry the full path of the file, not just that of the folder.
    std::filesystem::path missing = folder.path() / "no-such-folder";
    auto library = Library::open(missing);
    ASSERT_FALSE(library);
    EXPECT_EQ(library.error().display(),
        "storage error: unable to open database file: " + (missing / "library.sqlite").string());

    // The length 8 keeps the NUL and the b behind it. Read as a C string the path would end at
    // /tmp/a, so the library must report a storage error and not open a file there.
    auto with_nul = Library::open(std::filesystem::path(std::string("/tmp/a\0b", 8)));
    ASSERT_FALSE(with_nul);
    EXPECT_EQ(with_nul.error().kind(), ErrorKind::Storage);
}

// --- records ---

TEST(LibraryRecords, InsertedRecordsReadBackEqualAndListNewestFirst)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    // The last argument is the number of seconds after 09:30:00, as the stored texts further down
    // show: 5 gives 09:30:05 and 0 gives 09:30:00.
    RecordingMeta whole = sample_record("Whole second", folder.path(), 5);
    RecordingMeta fraction = sample_record("Half past", folder.path(), 5);
    // Half a second later than the whole-second record. In the stored texts "05.500+00:00" is
    // compared with "05+00:00", and '.' sorts after '+', so the text order puts the later instant
    // first, as a newest-first list needs.
    fraction.created_at = UtcTime::from_unix(fraction.created_at.unix_seconds(), 500'000'000);
    fraction.kind = RecordingKind::Call;
    // The largest value an unsigned 32-bit integer holds; it must come back unchanged from
    // SQLite's 64-bit column.
    fraction.duration_ms = 4'294'967'295u;
    RecordingMeta oldest = sample_record("Oldest", folder.path(), 0);
    // Inserted as whole, oldest, fraction, which is neither the expected list order nor its
    // reverse, so the list has to sort by time to pass.
    for (const RecordingMeta* record : {&whole, &oldest, &fraction}) {
        auto inserted = library.insert(*record);
        ASSERT_TRUE(inserted) << inserted.error().display();
    }

    auto read = library.get(fraction.id);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, fraction);

    auto listed = library.list();
    ASSERT_TRUE(listed) << listed.error().display();
    EXPECT_EQ(*listed, (std::vector<RecordingMeta>{fraction, whole, oldest}));

    RawDatabase database(database_file(folder));
    // Checks the written form itself: the offset is +00:00 and not Z, and a fraction appears, with
    // three digits, just for the record that has one.
    EXPECT_EQ(database.texts("SELECT created_at FROM recordings ORDER BY created_at DESC"),
        (std::vector<std::string>{
            "2025-03-01T09:30:05.500+00:00", "2025-03-01T09:30:05+00:00", "2025-03-01T09:30:00+00:00"}));
    EXPECT_EQ(database.texts("SELECT kind FROM recordings ORDER BY created_at DESC"),
        (std::vector<std::string>{"call", "screen", "screen"}));
}

TEST(LibraryRecords, AnIdThatIsNotStoredIsNotFound)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    RecordingId id = *RecordingId::parse("1a2b3c4d-0000-4000-8000-00000000abcd");
    auto read = library.get(id);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), "not found: recording 1a2b3c4d-0000-4000-8000-00000000abcd");
    // Deleting an absent record is an error with the same message as reading it, not a silent
    // success.
    auto deleted = library.delete_recording(id);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().display(), "not found: recording 1a2b3c4d-0000-4000-8000-00000000abcd");
}

TEST(LibraryRecords, ADuplicateIdOrBundlePathIsRefusedWithSqlitesMessage)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    RecordingMeta first = sample_record("First", folder.path());
    ASSERT_TRUE(library.insert(first));

    // This record differs from the first in its id, so the refusal can come from the bundle path's
    // UNIQUE constraint alone. The third record below swaps the roles: same id, different path.
    RecordingMeta same_path = sample_record("Second", folder.path());
    same_path.bundle_path = first.bundle_path;
    auto refused_path = library.insert(same_path);
    ASSERT_FALSE(refused_path);
    EXPECT_EQ(refused_path.error().display(), "storage error: UNIQUE constraint failed: recordings.bundle_path");

    RecordingMeta same_id = sample_record("Third", folder.path());
    same_id.id = first.id;
    auto refused_id = library.insert(same_id);
    ASSERT_FALSE(refused_id);
    EXPECT_EQ(refused_id.error().display(), "storage error: UNIQUE constraint failed: recordings.id");

    // Neither refused insert replaced or removed the first record.
    EXPECT_EQ(library.list()->size(), 1u);
}

TEST(LibraryRecords, StoredTextsConvertAsTheFileFormatSays)
{
    struct Case {
        std::string name;
        std::string values; // the row, as SQL
        std::string expected_created_at; // in the Z form; empty when the row must fail
        std::uint32_t expected_duration;
        std::string expected_error; // a part of the message
    };
    // The same id is parsed again inside the loop to read the row back, so the two texts must stay
    // equal.
    const std::string id = "'3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c'";
    // The index in a message counts columns from 0 in the order id, title, kind, created_at,
    // duration_ms, bundle_path, so a bad time is index 3. In the accepted rows 11:30:05+02:00
    // becomes 09:30:05Z, -5 becomes 0 and 5000000000 becomes 4294967295. SQLite keeps 1.5 as a
    // real in an INTEGER column and x'41' as a blob in a TEXT column, so those two reach the
    // reader with the wrong type. Kinds are compared exactly, including case and blanks.
    const Case cases[] = {
        // accepted forms
        {"an offset converts to UTC", "(" + id + ", 't', 'screen', '2025-03-01T11:30:05+02:00', 1, '/b.pellix')",
            "2025-03-01T09:30:05Z", 1, ""},
        {"a lower-case t", "(" + id + ", 't', 'call', '2025-03-01t09:30:05+00:00', 1, '/b.pellix')",
            "2025-03-01T09:30:05Z", 1, ""},
        {"a blank separator and Z", "(" + id + ", 't', 'call', '2025-03-01 09:30:05Z', 1, '/b.pellix')",
            "2025-03-01T09:30:05Z", 1, ""},
        {"a negative duration reads as 0", "(" + id + ", 't', 'screen', '2025-03-01T09:30:05+00:00', -5, '/b.pellix')",
            "2025-03-01T09:30:05Z", 0, ""},
        {"a duration past 32 bits saturates",
            "(" + id + ", 't', 'screen', '2025-03-01T09:30:05+00:00', 5000000000, '/b.pellix')", "2025-03-01T09:30:05Z",
            4'294'967'295u, ""},
        // refused rows
        {"kind with a capital", "(" + id + ", 't', 'Screen', '2025-03-01T09:30:05+00:00', 1, '/b.pellix')", "", 0,
            "unknown kind Screen"},
        {"unknown kind", "(" + id + ", 't', 'video', '2025-03-01T09:30:05+00:00', 1, '/b.pellix')", "", 0,
            "unknown kind video"},
        {"kind with a blank", "(" + id + ", 't', 'call ', '2025-03-01T09:30:05+00:00', 1, '/b.pellix')", "", 0,
            "unknown kind call "},
        {"a time that is not RFC 3339", "(" + id + ", 't', 'call', 'yesterday', 1, '/b.pellix')", "", 0, "index 3"},
        {"a fractional duration", "(" + id + ", 't', 'call', '2025-03-01T09:30:05Z', 1.5, '/b.pellix')", "", 0,
            "invalid column type Real at index 4"},
        {"a title that is not text", "(" + id + ", x'41', 'call', '2025-03-01T09:30:05Z', 1, '/b.pellix')", "", 0,
            "invalid column type Blob at index 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        Library library = open_library(folder);
        {
            RawDatabase database(database_file(folder));
            insert_raw_row(database, c.values);
        }
        RecordingId recording_id = *RecordingId::parse("3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c");
        auto read = library.get(recording_id);
        auto listed = library.list();
        // An empty expected_error marks a row that must be readable, through get as well as
        // through list.
        if (c.expected_error.empty()) {
            ASSERT_TRUE(read) << read.error().display();
            EXPECT_EQ(read->created_at.to_rfc3339(), c.expected_created_at);
            EXPECT_EQ(read->duration_ms, c.expected_duration);
            ASSERT_TRUE(listed);
            EXPECT_EQ(listed->size(), 1u);
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind(), ErrorKind::Storage);
        EXPECT_NE(read.error().message().find(c.expected_error), std::string::npos) << read.error().message();
        ASSERT_FALSE(listed) << "one bad row fails the whole list";
        // The bad row is the only one in the table, so list meets the same row as get and must
        // give the same error.
        EXPECT_EQ(listed.error(), read.error());
    }
}

TEST(LibraryRecords, AnUnreadableRowIsLoggedWithItsIdAndFailsTheListAsAWhole)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    // At second 9 this record is newer than the bad row at 09:30:00, so it sorts first. The list
    // must still fail as a whole and not return the part it could read.
    ASSERT_TRUE(library.insert(sample_record("Good", folder.path(), 9)));
    {
        RawDatabase database(database_file(folder));
        insert_raw_row(database, "('bad-row-id', 't', 'screen', '2025-03-01T09:30:00+00:00', 1, '/b.pellix')");
    }
    auto capture = std::make_shared<pellix_core::log::CaptureSink>();
    // Installed after the setup, so that the single record expected below comes from the list
    // call.
    pellix_core::log::ScopedSink installed(capture);
    auto listed = library.list();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), ErrorKind::Storage);
    auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, pellix_core::log::Level::Warn);
    EXPECT_EQ(records[0].target, "pellix_storage::library");
    // The stored id is not a well-formed recording id, so the log has to carry the raw text of the
    // column for the row to be found.
    EXPECT_EQ(records[0].field("id"), "bad-row-id");
}

TEST(LibraryRecords, ListOrdersByTheStoredTextNotByTheInstant)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    {
        RawDatabase database(database_file(folder));
        // 09:30:05 UTC, written with an offset that makes its text sort after 10:00 UTC.
        insert_raw_row(database,
            "('3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c', 'offset', 'screen', '2025-03-01T11:30:05+02:00', 1, '/a')");
        insert_raw_row(database,
            "('4f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c', 'utc', 'screen', '2025-03-01T10:00:00+00:00', 1, '/b')");
    }
    auto listed = library.list();
    ASSERT_TRUE(listed) << listed.error().display();
    ASSERT_EQ(listed->size(), 2u);
    // The texts first differ in the second hour digit: "11:30:05+02:00" is greater than
    // "10:00:00+00:00". By instant the order would be reversed, since 09:30:05 UTC is before 10:00
    // UTC.
    EXPECT_EQ((*listed)[0].title, "offset");
    EXPECT_EQ((*listed)[1].title, "utc");
}

TEST(LibraryRecords, ANonUtf8BundlePathIsStoredWithReplacementCharacters)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    RecordingMeta record = sample_record("Bytes", folder.path());
    // The byte E9 followed by a dot is not well-formed UTF-8. It is stored as one U+FFFD, the
    // bytes EF BF BD, so the path read back no longer equals the path that was inserted.
    record.bundle_path = BundlePath("/recordings/caf\xE9.pellix");
    ASSERT_TRUE(library.insert(record));
    EXPECT_EQ(library.get(record.id)->bundle_path.text(), "/recordings/caf\xEF\xBF\xBD.pellix");
}

TEST(LibraryRecords, ListAndSearchSeeEveryChangeWhoeverMadeIt)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    RecordingMeta first = sample_record("First take", folder.path(), 1);
    RecordingMeta second = sample_record("Second take", folder.path(), 2);
    ASSERT_TRUE(library.insert(first));
    // Listing between the changes matters: a result kept from an earlier call would show up as a
    // stale count or title in one of the later checks.
    ASSERT_EQ(library.list()->size(), 1u);
    ASSERT_TRUE(library.insert(second));
    ASSERT_EQ(library.list()->size(), 2u);

    ASSERT_TRUE(library.rename(first.id, "Renamed"));
    // The first record is one second older than the second, so it is at the back of the list, and
    // the second is at the front.
    EXPECT_EQ(library.list()->back().title, "Renamed");
    EXPECT_EQ(library.search("renamed")->size(), 1u);

    {
        // Another connection, as another process would change the file.
        RawDatabase database(database_file(folder));
        database.execute(
            "UPDATE recordings SET title = 'Changed elsewhere' WHERE id = '" + second.id.to_string() + "'");
    }
    // This change did not pass through the library object, so list and search must take it from
    // the file and not from anything remembered about earlier calls.
    EXPECT_EQ(library.list()->front().title, "Changed elsewhere");
    EXPECT_EQ(library.search("elsewhere")->size(), 1u);

    ASSERT_TRUE(library.delete_recording(second.id));
    auto listed = library.list();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().id, first.id);
    // The earlier hit came from the title, since no transcript was set, so it must vanish with the
    // record.
    EXPECT_EQ(library.search("elsewhere")->size(), 0u);
}

// --- rename ---

TEST(LibraryRename, TheTitleIsStoredTrimmedOfUnicodeWhiteSpace)
{
    struct Case {
        std::string name;
        std::string title;
        std::string stored; // empty when refused
    };
    // All cases rename one record, so each accepted title must replace the one before. Literals
    // are split after a hex escape because D and e are hex digits and would otherwise become part
    // of it. The last title is a line separator and a next-line character, which leaves nothing
    // after trimming and is refused like an empty one.
    const Case cases[] = {
        {"two blanks on each side", "  Demo take  ", "Demo take"},
        {"tabs and line breaks", "\t\nDemo\r\n", "Demo"},
        {"no-break, ideographic and em spaces",
            "\xC2\xA0\xE3\x80\x80"
            "Demo take\xE2\x80\x83",
            "Demo take"},
        {"inner blanks stay", "a  b", "a  b"},
        {"three blanks", "   ", ""},
        {"empty", "", ""},
        {"only Unicode white space", "\xE2\x80\xA8\xC2\x85", ""},
    };
    TemporaryFolder folder;
    Library library = open_library(folder);
    RecordingMeta record = sample_record("Before", folder.path());
    ASSERT_TRUE(library.insert(record));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto renamed = library.rename(record.id, c.title);
        if (c.stored.empty()) {
            ASSERT_FALSE(renamed);
            EXPECT_EQ(renamed.error().display(), "invalid input: title cannot be empty");
            continue;
        }
        ASSERT_TRUE(renamed) << renamed.error().display();
        EXPECT_EQ(library.get(record.id)->title, c.stored);
    }
}

TEST(LibraryRename, ABlankTitleIsRefusedBeforeTheRecordIsLookedFor)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    RecordingId absent = *RecordingId::parse("1a2b3c4d-0000-4000-8000-00000000abcd");
    // The same absent id is used twice. The blank title gives InvalidInput and the usable one
    // gives not found, which fixes the order: the title is checked before the record.
    auto blank = library.rename(absent, "   ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().kind(), ErrorKind::InvalidInput);
    auto missing = library.rename(absent, "Title");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "not found: recording 1a2b3c4d-0000-4000-8000-00000000abcd");
}

// --- transcripts ---

TEST(LibraryTranscripts, ReplacingTwiceLeavesOneRowWithTheSecondBody)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    RecordingMeta record = sample_record("Talk", folder.path());
    ASSERT_TRUE(library.insert(record));
    ASSERT_TRUE(library.set_transcript(record.id, "first body"));
    // An FTS5 table cannot declare recording_id unique, so nothing in the schema stops a second
    // row for the same recording. set_transcript itself must see to it that the old row goes.
    ASSERT_TRUE(library.set_transcript(record.id, "second body"));
    // The tail of both queries below: one reads the body and the other counts the rows left after
    // clearing.
    std::string where = " FROM transcripts WHERE recording_id = '" + record.id.to_string() + "'";
    RawDatabase database(database_file(folder));
    EXPECT_EQ(database.texts("SELECT body" + where), std::vector<std::string>{"second body"});

    ASSERT_TRUE(library.clear_transcript(record.id));
    EXPECT_EQ(database.integer("SELECT count(*)" + where), 0);
    EXPECT_TRUE(library.clear_transcript(record.id)) << "clearing no text is no error";
    EXPECT_TRUE(library.get(record.id)) << "the record stays";
}

// --- delete, without the Trash ---

TEST(LibraryDelete, AFolderRemovedByHandStillLetsTheRowsGo)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    RecordingMeta record = sample_record("Gone", folder.path());
    ASSERT_TRUE(library.insert(record));
    ASSERT_TRUE(library.set_transcript(record.id, "words"));
    // Secures the starting point: sample_record names a bundle path without creating the folder,
    // so the deletion finds nothing on disk to move.
    ASSERT_FALSE(std::filesystem::exists(record.bundle_path.to_path()));

    auto deleted = library.delete_recording(record.id);
    ASSERT_TRUE(deleted) << deleted.error().display();
    EXPECT_EQ(library.get(record.id).error().kind(), ErrorKind::NotFound);
    RawDatabase database(database_file(folder));
    // The full-text table has no foreign key to recordings, so the deletion must remove the
    // transcript as well as the record. With one recording in the library, counting all rows is
    // enough.
    EXPECT_EQ(database.integer("SELECT count(*) FROM transcripts"), 0);
}

TEST(LibraryDelete, OnlyAnExistingPellixFolderMayGoToTheTrash)
{
    struct Case {
        std::string name;
        std::string bundle; // relative to the temporary folder unless absolute
        bool make_folder;
        bool make_file;
    };
    // Each case breaks one condition: the extension, being a folder, or having a name before the
    // extension. The standard library sees no extension in ".pellix", because a leading dot
    // belongs to the name, and sees ".old" in "x.pellix.old".
    const Case cases[] = {
        {"a folder without the extension (a home folder, say)", "home", true, false},
        {"a regular file with the extension", "file.pellix", false, true},
        {"a folder named only by the extension", ".pellix", true, false},
        {"a folder with the extension inside its name", "x.pellix.old", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        Library library = open_library(folder);
        RecordingMeta record = sample_record("Target", folder.path());
        const std::filesystem::path bundle = folder.path() / c.bundle;
        record.bundle_path = BundlePath(bundle);
        // Makes the bundle folder with a child folder in it, so the refusal is tested on a folder
        // that has content.
        if (c.make_folder)
            std::filesystem::create_directories(bundle / "inside");
        if (c.make_file)
            std::fclose(std::fopen(bundle.c_str(), "w"));
        ASSERT_TRUE(library.insert(record));
        ASSERT_TRUE(library.set_transcript(record.id, "words"));

        auto deleted = library.delete_recording(record.id);
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error().display(), "invalid input: invalid path");
        // A refusal has no partial effect: the folder or file, the record and its transcript are
        // all still there.
        EXPECT_TRUE(std::filesystem::exists(bundle));
        EXPECT_TRUE(library.get(record.id));
        RawDatabase database(database_file(folder));
        EXPECT_EQ(database.integer("SELECT count(*) FROM transcripts"), 1);
    }
}

TEST(LibraryDelete, ARelativeBundlePathIsRefused)
{
    TemporaryFolder folder;
    Library library = open_library(folder);
    std::filesystem::path previous = std::filesystem::current_path();
    // The working folder belongs to the whole process. Moving into the temporary folder makes
    // "relative.pellix" name a folder that really exists there, so the refusal below comes from
    // the path being relative and not from a missing folder.
    std::filesystem::current_path(folder.path());
    std::filesystem::create_directory("relative.pellix");
    RecordingMeta record = sample_record("Relative", folder.path());
    record.bundle_path = BundlePath("relative.pellix");
    ASSERT_TRUE(library.insert(record));
    auto deleted = library.delete_recording(record.id);
    // Restored before the assertions that follow, because a failed ASSERT returns from the test at
    // once.
    std::filesystem::current_path(previous);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().display(), "invalid input: invalid path");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "relative.pellix"));
}

} // namespace
} // namespace pellix_storage::library
