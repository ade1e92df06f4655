// The track and keys caches of the render service, over a real library and bundle folder.

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pellix_render/service/render_service.hpp"
#include "pellix_testing/fixture_bundle.hpp"

namespace pellix_render::service {
namespace {

using pellix_core::ErrorKind;
using tracks::CursorEvent;

// The tests write telemetry files into a fixture bundle, build a render service over the fixture's
// library and ask it for cursor and keys tracks by recording id. They pin down which outcomes the
// service keeps: a track that was read, even an empty one, is answered from memory afterwards,
// while a missing file or a failed read is tried again on the next call. An answer is an expected
// holding a shared pointer to a track, so an error, a null pointer and an empty track mean three
// different things. Files change behind a live service, so the moment of the first call matters.
constexpr const char* cursor_lines = "{\"t\":0,\"x\":0.1,\"y\":0.2,\"b\":0,\"c\":\"arrow\"}\n"
                                     "{\"t\":40,\"x\":0.3,\"y\":0.4,\"b\":1,\"c\":\"pointer\"}\n";
// The parsed form of cursor_lines, with "b" 0 and 1 turned into false and true. The two constants
// must change together.
const RenderService::CursorTrack cursor_events{{0, 0.1, 0.2, false, "arrow"}, {40, 0.3, 0.4, true, "pointer"}};

class TrackCache : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs over a bundle
    // that is not ready.
    void SetUp() override { ASSERT_TRUE(m_bundle.ready()); }

    // Each call gives a service with a cache of its own, still empty, over the same library.
    std::shared_ptr<RenderService> new_service() const
    {
        return RenderService::create(m_bundle.library(), pellix_macos_bridge::ffi::BridgeApi{});
    }

    pellix_testing::FixtureBundle m_bundle;
};

TEST_F(TrackCache, EightThreadsOnAColdCacheGetEqualTracksAndLaterCallsAreHits)
{
    m_bundle.write("cursor.jsonl", cursor_lines);
    m_bundle.write("keys.jsonl", "{\"t\":10,\"k\":\"\"}\n{\"t\":20,\"k\":\"Ctrl+S\"}\n");
    const auto service = new_service();
    // One slot for each thread, sized beforehand: a thread writes only its own element, so the
    // vectors need no lock and never reallocate while threads run.
    std::vector<std::shared_ptr<const RenderService::CursorTrack>> cursors(8);
    std::vector<std::shared_ptr<const RenderService::KeysTrack>> keys(8);
    {
        // The jthreads join when this vector is destroyed at the end of the block. Without the
        // inner scope, the checks below would race with the writes.
        std::vector<std::jthread> threads;
        // The index is captured by value, since the loop variable moves on while the threads run.
        for (std::size_t index = 0; index < cursors.size(); ++index)
            threads.emplace_back([&, index] {
                // A failed call leaves the slot null, and the main thread reports it after the
                // join.
                if (auto track = service->cursor_track(m_bundle.id()))
                    cursors[index] = *track;
                if (auto track = service->keys_track(m_bundle.id()))
                    keys[index] = *track;
            });
    }
    for (std::size_t index = 0; index < cursors.size(); ++index) {
        ASSERT_NE(cursors[index], nullptr);
        ASSERT_NE(keys[index], nullptr);
        EXPECT_EQ(*cursors[index], cursor_events);
        // The press at 10 has no text, so it counts among the times {10, 20} but not among the
        // presses.
        EXPECT_EQ(*keys[index], (RenderService::KeysTrack{{{20, "Ctrl+S"}}, {10, 20}}));
    }

    // With the files gone (or changed), the cached tracks still answer.
    const auto cached = service->cursor_track(m_bundle.id());
    m_bundle.remove("cursor.jsonl");
    m_bundle.write("keys.jsonl", "");
    const auto after = service->cursor_track(m_bundle.id());
    ASSERT_TRUE(after.has_value()) << after.error().display();
    // Equal addresses show that the same track object is handed out again. `cached` still owns it,
    // so a newly read track could not land at that address by chance.
    EXPECT_EQ(after->get(), cached->get());
    EXPECT_EQ(**service->keys_track(m_bundle.id()), (RenderService::KeysTrack{{{20, "Ctrl+S"}}, {10, 20}}));
}

TEST_F(TrackCache, AMissingFileIsNoneAndLookedForOnEveryCall)
{
    const auto service = new_service();
    for (int call = 0; call < 2; ++call) {
        const auto cursor = service->cursor_track(m_bundle.id());
        const auto keys = service->keys_track(m_bundle.id());
        ASSERT_TRUE(cursor.has_value() && keys.has_value());
        // A missing file is a success with a null pointer, not an error.
        EXPECT_EQ(*cursor, nullptr);
        EXPECT_EQ(*keys, nullptr);
    }
    m_bundle.write("cursor.jsonl", cursor_lines);
    m_bundle.write("keys.jsonl", "[3,\"A\"]\n");
    // The service that answered null twice now finds the track, so the earlier null was not
    // remembered.
    EXPECT_EQ(**service->cursor_track(m_bundle.id()), cursor_events);
    EXPECT_EQ(**service->keys_track(m_bundle.id()), (RenderService::KeysTrack{{{3, "A"}}, {3}}));

    // A bundle folder that is gone is a recording without telemetry.
    const auto gone = m_bundle.add_recording({.id = "", .folder = "gone.pellix"});
    // Only the folder goes; the id still resolves, so the answer is a null track and not the
    // NotFound of an unknown recording.
    std::filesystem::remove_all(gone.bundle_path.to_path());
    const auto cursor = service->cursor_track(gone.id);
    ASSERT_TRUE(cursor.has_value()) << cursor.error().display();
    EXPECT_EQ(*cursor, nullptr);
}

TEST_F(TrackCache, AnEmptyFileIsAnEmptyTrackAndCached)
{
    m_bundle.write("cursor.jsonl", "");
    const auto service = new_service();
    const auto first = service->cursor_track(m_bundle.id());
    ASSERT_TRUE(first.has_value());
    ASSERT_NE(*first, nullptr);
    EXPECT_TRUE((*first)->empty());
    m_bundle.write("cursor.jsonl", cursor_lines);
    // The file now holds two events, yet the same empty track comes back: unlike a null answer, an
    // empty track is kept.
    EXPECT_EQ(service->cursor_track(m_bundle.id())->get(), first->get());
}

TEST_F(TrackCache, AFailedReadLeavesNoEntryAndSucceedsOnceTheFileIsFixed)
{
    // `spoil` can be a plain function pointer because the lambdas below capture nothing. An empty
    // `text` leaves the full message unchecked.
    struct Case {
        const char* name;
        void (*spoil)(const std::filesystem::path& file);
        std::errc code;
        // The system's texts follow the process locale; ours is fixed.
        std::string text;
    };
    const Case cases[] = {
        {"not UTF-8 before the last line", [](const std::filesystem::path& file) {
             // C3 opens a two-byte character but a quote follows. A whole line comes after it, so
             // this cannot pass for a last line cut short, which would be dropped without an
             // error.
             pellix_testing::write_content(file, "{\"t\":1,\"x\":0,\"y\":0,\"c\":\"\xC3\"}\n{\"t\":2,\"x\":0,\"y\":0}\n");
         },
            std::errc::illegal_byte_sequence, "I/O error: stream did not contain valid UTF-8"},
        {"a folder in its place", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
            std::errc::is_a_directory, ""},
        // Opening a FIFO must not wait for a writer.
        {"a FIFO in its place", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
            std::errc::invalid_argument, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's service holds good tracks by its end and would answer from them,
        // hiding the failure this round provokes.
        const auto service = new_service();
        for (const char* name : {"cursor.jsonl", "keys.jsonl"})
            c.spoil(m_bundle.file(name));
        const auto cursor = service->cursor_track(m_bundle.id());
        const auto keys = service->keys_track(m_bundle.id());
        ASSERT_FALSE(cursor.has_value());
        ASSERT_FALSE(keys.has_value());
        for (const auto* error : {&cursor.error(), &keys.error()}) {
            ASSERT_EQ(error->kind(), ErrorKind::Io);
            // The static_cast is unchecked and relies on the kind having been asserted as Io just
            // before.
            EXPECT_EQ(static_cast<const pellix_core::IoError*>(error->source())->code(), c.code);
            EXPECT_TRUE(error->display().starts_with("I/O error: ")) << error->display();
            if (!c.text.empty()) {
                EXPECT_EQ(error->display(), c.text);
            }
        }

        // remove_all clears a file, a folder or a FIFO alike. The name must be free before the
        // write, which cannot replace a folder and could wait for a reader on a FIFO.
        for (const char* name : {"cursor.jsonl", "keys.jsonl"})
            std::filesystem::remove_all(m_bundle.file(name));
        m_bundle.write("cursor.jsonl", cursor_lines);
        m_bundle.write("keys.jsonl", "[3,\"A\"]\n");
        // The same service that just failed is asked again, which shows that the error was not
        // cached.
        const auto fixed = service->cursor_track(m_bundle.id());
        ASSERT_TRUE(fixed.has_value()) << fixed.error().display();
        EXPECT_EQ(**fixed, cursor_events);
        EXPECT_EQ((*service->keys_track(m_bundle.id()))->times, std::vector<std::uint32_t>{3});
        // The next round's create_directory or mkfifo needs these names to be free.
        for (const char* name : {"cursor.jsonl", "keys.jsonl"})
            m_bundle.remove(name);
    }
}

TEST_F(TrackCache, ALastLineCutInsideACharacterIsDropped)
{
    // What a crash leaves: the last line without its line feed, cut inside "⌘" (E2 8C 98).
    m_bundle.write("keys.jsonl", "{\"t\":10,\"k\":\"Ctrl+S\"}\n{\"t\":20,\"k\":\"\xE2\x8C");
    // Here just the first of the character's three bytes is left, against two in the keys file.
    // The two whole lines before it must survive.
    m_bundle.write("cursor.jsonl", std::string(cursor_lines) + "{\"t\":50,\"x\":0.5,\"y\":0.5,\"c\":\"\xE2");
    const auto service = new_service();
    const auto keys = service->keys_track(m_bundle.id());
    ASSERT_TRUE(keys.has_value()) << keys.error().display();
    EXPECT_EQ(**keys, (RenderService::KeysTrack{{{10, "Ctrl+S"}}, {10}}));
    const auto cursor = service->cursor_track(m_bundle.id());
    ASSERT_TRUE(cursor.has_value()) << cursor.error().display();
    EXPECT_EQ(**cursor, cursor_events);
}

TEST_F(TrackCache, AnUnknownRecordingIsNotFound)
{
    const auto service = new_service();
    // A freshly generated id is well formed but belongs to no record, so the lookup of the
    // recording itself fails.
    const auto unknown = pellix_core::domain::recording::RecordingId::generate().value();
    const auto cursor = service->cursor_track(unknown);
    ASSERT_FALSE(cursor.has_value());
    EXPECT_EQ(cursor.error(), pellix_core::CoreError::not_found("recording " + unknown.to_string()));
    EXPECT_EQ(service->keys_track(unknown).error().kind(), ErrorKind::NotFound);
}

} // namespace
} // namespace pellix_render::service
