// The queue, the busy set and the order of events, with the fake module.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_bridge.hpp"
#include "pellix_testing/thread_stats.hpp"
#include "service_fixture.hpp"

namespace pellix_transcribe::service::testing {
namespace {

namespace job = transcription_job;

// One segment with one word, enough to give a transcript that the translations in these tests can
// work from.
constexpr const char* hello_reply =
    R"({"locale":"en-US","segments":[{"start":1.0,"end":1.5,"text":"hello","words":[{"start":1.0,"end":1.5,"text":"hello"}]}]})";

// Turns both outcomes into text, so a single EXPECT_EQ can expect success or an exact message, and
// a mismatch prints the actual error.
std::string failure_of(const pellix_core::Result<void>& outcome)
{
    return outcome ? std::string("(succeeded)") : outcome.error().display();
}

class Service : public ServiceFixture {};

// The targets are fr, en and de against an en-US transcript. The events must show fr before de and
// no trace of en, and de must finish whether or not fr did.
TEST_F(Service, TranslationsFollowTheirTranscriptionInTargetOrder)
{
    struct Case {
        const char* name;
        // What the fake answers when asked whether en-US can be translated to French; an error in
        // it fails that target before a text is sent.
        std::optional<std::string> french_status;
        std::string french_outcome;
    };
    const Case cases[] = {
        {"both written", R"({"status":"installed"})", R"({"type":"translationFinished","id":"A","language":"fr"})"},
        // A failing first target does not keep the second from running.
        {"french fails", R"({"error":"no French here"})",
            R"({"type":"translationFailed","id":"A","language":"fr","message":"platform error: no French here"})"},
    };
    const RecordingId id = add_recording("A");
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::lock_guard lock(fake_bridge().mutex);
            fake_bridge().tracks = {FakeTrack{1, 10, hello_reply, {0.5, 1.0}}};
            fake_bridge().status_replies["fr"] = c.french_status;
        }
        // The transcript's own language is nothing to do and says nothing.
        ASSERT_EQ(failure_of(service().transcribe(id, "en-US", {"fr", "en", "de"})), "(succeeded)");
        // Waiting for the German outcome, which comes last, collects the whole job. It also leaves
        // nothing over for the next case, which runs on the same recording.
        EXPECT_EQ(events_until(R"({"type":"translationFinished","id":"A","language":"de"})"),
            (std::vector<std::string>{
                R"({"type":"transcriptionProgress","id":"A","progress":0.0})",
                R"({"type":"transcriptionProgress","id":"A","progress":0.5})",
                R"({"type":"transcriptionProgress","id":"A","progress":1.0})",
                R"({"type":"transcriptionFinished","id":"A"})",
                c.french_outcome,
                R"({"type":"translationFinished","id":"A","language":"de"})",
            }));
    }
}

TEST_F(Service, AFailedTranscriptionTranslatesNothing)
{
    const RecordingId id = add_recording("A");
    fake_bridge().tracks = {FakeTrack{1, 10, R"({"error":"Could not read the audio track."})", {}}};
    start();
    // The call succeeds although the job is going to fail: it reports whether the job was queued,
    // and the failure itself arrives as an event.
    ASSERT_EQ(failure_of(service().transcribe(id, "en-US", {"fr", "de"})), "(succeeded)");
    // finish() returns all remaining events, so a translation event published late would show up
    // here too. The two checks below add that the module was not even asked about a language.
    EXPECT_EQ(finish(), (std::vector<std::string>{
                            R"({"type":"transcriptionProgress","id":"A","progress":0.0})",
                            R"({"type":"transcriptionFailed","id":"A","message":"platform error: Could not read the audio track."})",
                        }));
    EXPECT_TRUE(fake_bridge().status_requests.empty());
    EXPECT_TRUE(fake_bridge().batches.empty());
}

// A recording is marked from the moment its transcription is accepted until its outcome. The first
// job is held inside the fake so that both states, running and queued, can be looked at without
// racing the worker.
TEST_F(Service, ARecordingIsQueuedOnceUntilItsOutcome)
{
    const RecordingId first = add_recording("A");
    const RecordingId second = add_recording("B");
    hold_transcriptions();
    start();
    ASSERT_EQ(failure_of(service().transcribe(first, "en-US", {})), "(succeeded)");
    // Without this wait the worker might not have picked up the job yet, and A would be tested as
    // queued instead of running.
    ASSERT_TRUE(wait_for_held(1));
    // Translations are never refused and never count as transcribing.
    ASSERT_EQ(failure_of(service().submit(job::Translate{second, "fr"})), "(succeeded)");
    EXPECT_FALSE(service().is_transcribing(second));
    ASSERT_EQ(failure_of(service().transcribe(second, "en-US", {})), "(succeeded)");

    // Running and queued alike.
    EXPECT_TRUE(service().is_transcribing(first));
    EXPECT_TRUE(service().is_transcribing(second));
    for (const RecordingId& id : {first, second})
        EXPECT_EQ(failure_of(service().transcribe(id, "en-US", {"fr"})),
            "invalid input: this recording is already being transcribed");
    // Linux thread names hold at most 15 characters, and this text has exactly 15.
    EXPECT_TRUE(pellix_testing::thread_named("pellix-transcri").has_value());

    release_transcriptions();
    events_until(R"({"type":"transcriptionFinished","id":"A"})");
    // Cleared before the event was published.
    EXPECT_FALSE(service().is_transcribing(first));
    // Queued as soon as the event is seen, which would fail now and then if the mark were cleared
    // after publishing. It goes to the end of the queue, so A's second outcome must be the last
    // event.
    ASSERT_EQ(failure_of(service().transcribe(first, "en-US", {})), "(succeeded)");
    const std::vector<std::string> rest = finish();
    EXPECT_EQ(rest.back(), R"({"type":"transcriptionFinished","id":"A"})");
    // The refused requests queued nothing: one transcription of B, two of A.
    EXPECT_EQ(fake_bridge().transcriptions.size(), 3u);
    // B was asked for twice while it was busy or waiting, and must finish once.
    EXPECT_EQ(std::ranges::count(rest, std::string(R"({"type":"transcriptionFinished","id":"B"})")), 1);
}

// A transcription and its translations form one job: fr and de come before B although B was queued
// while A was still being transcribed. The separate Italian job was queued after B and so runs
// after it.
TEST_F(Service, JobsRunOneAtATimeInQueueOrder)
{
    const RecordingId first = add_recording("A");
    const RecordingId second = add_recording("B");
    fake_bridge().tracks = {FakeTrack{2, 5, hello_reply, {}}, FakeTrack{1, 5, hello_reply, {}}};
    // Holding the first transcription makes sure that the later jobs are queued behind a running
    // one, so the order seen is that of the queue and not of timing.
    hold_transcriptions();
    start();
    ASSERT_EQ(failure_of(service().transcribe(first, "en-US", {"fr", "de"})), "(succeeded)");
    ASSERT_TRUE(wait_for_held(1));
    ASSERT_EQ(failure_of(service().transcribe(second, "en-US", {})), "(succeeded)");
    // Queued while the first transcription runs: it waits for that one's own translations.
    ASSERT_EQ(failure_of(service().submit(job::Translate{first, "it"})), "(succeeded)");
    release_transcriptions();

    EXPECT_EQ(finish(), (std::vector<std::string>{
                            R"({"type":"transcriptionProgress","id":"A","progress":0.0})",
                            R"({"type":"transcriptionFinished","id":"A"})",
                            R"({"type":"translationFinished","id":"A","language":"fr"})",
                            R"({"type":"translationFinished","id":"A","language":"de"})",
                            R"({"type":"transcriptionProgress","id":"B","progress":0.0})",
                            R"({"type":"transcriptionFinished","id":"B"})",
                            R"({"type":"translationFinished","id":"A","language":"it"})",
                        }));
    const std::lock_guard lock(fake_bridge().mutex);
    // The highest number of transcriptions the fake saw running at the same time; two tracks of
    // one recording must not overlap either.
    EXPECT_EQ(fake_bridge().most_running, 1);
    std::vector<std::string> order;
    // Reduces each call to its bundle folder and track, as in "A-12345678.pellix#0", so that one
    // list shows both the order of the recordings and that of the tracks.
    for (const FakeTranscription& call : fake_bridge().transcriptions)
        order.push_back(std::filesystem::path(call.path).parent_path().filename().string() + "#" +
            std::to_string(call.track));
    EXPECT_EQ(order, (std::vector<std::string>{"A-12345678.pellix#0", "A-12345678.pellix#1", "B-12345678.pellix#0",
                         "B-12345678.pellix#1"}));
}

// An exception ends the job it came from, not the worker. Nothing here resets a fault, yet later
// calls succeed, so the test relies on each fault striking once.
TEST_F(Service, WhatAJobThrowsIsItsFailureAndTheWorkerGoesOn)
{
    const RecordingId id = add_recording("A");
    fake_bridge().tracks = {FakeTrack{1, 10, hello_reply, {}}};
    fake_bridge().transcribe_fault = Fault::Throw;
    start();
    ASSERT_EQ(failure_of(service().transcribe(id, "en-US", {"fr"})), "(succeeded)");
    // The two events are the opening 0.0 progress and the failure, so the requested French
    // translation left none.
    EXPECT_EQ(events_until(R"({"type":"transcriptionFailed","id":"A","message":"platform error: the module broke down"})")
                  .size(),
        2u);
    // The mark must be cleared on the exception path as well, or the next request for this
    // recording would be refused as already running.
    EXPECT_FALSE(service().is_transcribing(id));

    // A translation that throws fails alone; the next target still runs.
    fake_bridge().translate_fault = Fault::Throw;
    ASSERT_EQ(failure_of(service().transcribe(id, "en-US", {"fr", "de"})), "(succeeded)");
    EXPECT_EQ(finish(), (std::vector<std::string>{
                            R"({"type":"transcriptionProgress","id":"A","progress":0.0})",
                            R"({"type":"transcriptionFinished","id":"A"})",
                            R"({"type":"translationFailed","id":"A","language":"fr","message":"platform error: the module broke down"})",
                            R"({"type":"translationFinished","id":"A","language":"de"})",
                        }));
}

// Ends the worker's thread in the middle of a job. Three recordings keep the roles apart: A is in
// hand, B waits as a transcription, and C waits as a translation.
TEST_F(Service, AfterTheWorkerThreadEndedEveryJobIsRefused)
{
    const RecordingId first = add_recording("A");
    const RecordingId second = add_recording("B");
    const RecordingId third = add_recording("C");
    fake_bridge().transcribe_fault = Fault::EndThread;
    // The thread must not end before B and C are queued, or they would be refused on the spot
    // instead of being reported by an event.
    hold_transcriptions();
    start();
    ASSERT_EQ(failure_of(service().transcribe(first, "en-US", {"fr"})), "(succeeded)");
    ASSERT_TRUE(wait_for_held(1));
    ASSERT_EQ(failure_of(service().transcribe(second, "en-US", {})), "(succeeded)");
    ASSERT_EQ(failure_of(service().submit(job::Translate{third, "fr"})), "(succeeded)");
    release_transcriptions();

    // The job in hand and those queued behind it are all reported, so nobody waits for them.
    const std::string stopped = "platform error: transcription worker stopped";
    // Outcomes come in queue order, each with the same message. The French translation that
    // belonged to A's job gets no event of its own, since its transcription failed.
    EXPECT_EQ(events_until(R"({"type":"translationFailed","id":"C","language":"fr","message":")" + stopped + "\"}"),
        (std::vector<std::string>{
            R"({"type":"transcriptionProgress","id":"A","progress":0.0})",
            R"({"type":"transcriptionFailed","id":"A","message":")" + stopped + "\"}",
            R"({"type":"transcriptionFailed","id":"B","message":")" + stopped + "\"}",
            R"({"type":"translationFailed","id":"C","language":"fr","message":")" + stopped + "\"}",
        }));
    EXPECT_FALSE(service().is_transcribing(first));
    EXPECT_FALSE(service().is_transcribing(second));
    // From here on the refusal is returned by the call itself.
    EXPECT_EQ(failure_of(service().submit(job::Translate{first, "fr"})), stopped);
    // A refused transcription does not leave its recording marked for good.
    EXPECT_EQ(failure_of(service().transcribe(third, "en-US", {})), stopped);
    EXPECT_FALSE(service().is_transcribing(third));
    // Asking a second time is the real check: a mark left by the first refusal would give "already
    // being transcribed" instead of the stopped message.
    EXPECT_EQ(failure_of(service().transcribe(third, "en-US", {})), stopped);
}

} // namespace
} // namespace pellix_transcribe::service::testing
