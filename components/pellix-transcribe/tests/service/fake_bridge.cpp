/*
 * Implements the media module's C functions on top of one process-wide state that tests fill in
 * and inspect. Requests arrive as JSON texts, are recorded under the state's mutex, and are
 * answered with allocated C strings that go back through the table's free function. Transcriptions
 * can be held at a gate: the test closes it, waits until enough calls have arrived, and opens it
 * again. Planned faults and progress callbacks run after the mutex is released.
 */
#include "fake_bridge.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

namespace pellix_transcribe::service::testing {
namespace {

// The reply is copied with strdup because the receiver gives it back through fake_free, after the
// state it came from may have changed. An absent text becomes a null pointer.
char* module_text(const std::optional<std::string>& text)
{
    return text ? ::strdup(text->c_str()) : nullptr;
}

void fake_free(char* text)
{
    std::free(text);
}

// Called without the lock held: the thread may end here.
void act_on(Fault fault)
{
    if (fault == Fault::Throw)
        throw std::runtime_error("the module broke down");
    if (fault == Fault::EndThread)
        pthread_exit(nullptr);
}

Fault take_fault(Fault& fault)
{
    // Handing out the fault also clears it, so the next call answers normally. The caller must
    // hold the lock.
    return std::exchange(fault, Fault::None);
}

char* fake_audio_tracks(const char*)
{
    FakeBridge& fake = fake_bridge();
    const std::lock_guard lock(fake.mutex);
    // A set reply wins over the track list, which lets a test answer with text that is not a valid
    // list.
    if (fake.tracks_reply)
        return module_text(fake.tracks_reply);
    nlohmann::json tracks = nlohmann::json::array();
    for (const FakeTrack& track : fake.tracks)
        tracks.push_back({{"channels", track.channels}, {"duration", track.duration}});
    return module_text(nlohmann::json{{"tracks", tracks}}.dump());
}

// Takes the lock to record the call and returns the track to answer.
FakeTrack start_transcription(const char* request_text)
{
    FakeBridge& fake = fake_bridge();
    // Parsing comes before the lock, and a missing key makes at() throw, so a malformed request is
    // not recorded.
    const auto request = nlohmann::json::parse(request_text);
    std::unique_lock lock(fake.mutex);
    const auto track = request.at("audioTrack").get<std::uint32_t>();
    fake.transcriptions.push_back({request.at("path"), track, request.at("locale")});
    // The count goes up before the comparison, so most_running keeps the peak: two overlapping
    // calls leave 2, two calls in sequence leave 1.
    fake.most_running = std::max(fake.most_running, ++fake.running);
    ++fake.held;
    // Wakes wait_for_held, which watches the held count. The wait below gives up the mutex, so the
    // test thread can read the state and open the gate; with no hold set it passes at once.
    fake.changed.notify_all();
    fake.changed.wait(lock, [&] { return !fake.holding; });
    --fake.held;
    // A track number past the end gets a default track instead of reading outside the list.
    return track < fake.tracks.size() ? fake.tracks[track] : FakeTrack{};
}

char* fake_transcribe(const char* request, pellix_progress_fn callback, void* context)
{
    const FakeTrack track = start_transcription(request);
    // Others could run alongside meanwhile, if the service let them.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Fault fault = Fault::None;
    {
        FakeBridge& fake = fake_bridge();
        const std::lock_guard lock(fake.mutex);
        // Counted down before the fault acts, so a call that throws or ends its thread does not
        // stay in the running count.
        --fake.running;
        fault = take_fault(fake.transcribe_fault);
    }
    act_on(fault);
    // A faulted call gets no further than the line above and reports no progress.
    for (const double fraction : track.fractions)
        callback(fraction, context);
    return module_text(track.reply);
}

char* fake_translation_status(const char* request_text)
{
    FakeBridge& fake = fake_bridge();
    const auto request = nlohmann::json::parse(request_text);
    const std::lock_guard lock(fake.mutex);
    const std::string target = request.at("target");
    fake.status_requests.push_back(request.at("source").get<std::string>() + ">" + target);
    const auto found = fake.status_replies.find(target);
    // A target's entry may itself be empty, which answers null; only a target without an entry
    // gets the installed status.
    return module_text(found == fake.status_replies.end() ? R"({"status":"installed"})" : found->second);
}

char* fake_translate(const char* request_text)
{
    FakeBridge& fake = fake_bridge();
    const auto request = nlohmann::json::parse(request_text);
    Fault fault = Fault::None;
    std::optional<std::string> reply;
    {
        const std::lock_guard lock(fake.mutex);
        const std::string target = request.at("target");
        std::vector<std::string> texts = request.at("texts");
        nlohmann::json answers = nlohmann::json::array();
        for (const std::string& text : texts)
            answers.push_back(target + ":" + text);
        reply = nlohmann::json{{"texts", answers}}.dump();
        // Compared before this call is stored, so the size is the call's index from 0: a
        // batch_reply with 1 replaces the answer to the second call.
        if (fake.batch_reply && fake.batch_reply->first == fake.batches.size())
            reply = fake.batch_reply->second;
        fake.batches.push_back(std::move(texts));
        // Taken after the texts are stored, so a faulted call still appears in batches.
        fault = take_fault(fake.translate_fault);
    }
    act_on(fault);
    return module_text(reply);
}

} // namespace

FakeBridge& fake_bridge()
{
    static FakeBridge fake;
    return fake;
}

void reset_fake_bridge()
{
    // The mutex and condition variable cannot be assigned, so the fields are reset one by one, and
    // a new field needs its own line here. No transcription may be under way, or its later
    // countdown would take running below zero.
    FakeBridge& fake = fake_bridge();
    const std::lock_guard lock(fake.mutex);
    fake.tracks = {FakeTrack{}};
    fake.tracks_reply.reset();
    fake.transcriptions.clear();
    fake.holding = false;
    fake.held = 0;
    fake.running = 0;
    fake.most_running = 0;
    fake.transcribe_fault = Fault::None;
    fake.status_replies.clear();
    fake.status_requests.clear();
    fake.batches.clear();
    fake.batch_reply.reset();
    fake.translate_fault = Fault::None;
}

pellix_macos_bridge::ffi::BridgeApi fake_bridge_api()
{
    return pellix_macos_bridge::ffi::BridgeApi{
        .string_free = &fake_free,
        .audio_tracks = &fake_audio_tracks,
        .translation_status = &fake_translation_status,
        .translate = &fake_translate,
        .transcribe = &fake_transcribe,
    };
}

void hold_transcriptions()
{
    const std::lock_guard lock(fake_bridge().mutex);
    fake_bridge().holding = true;
}

bool wait_for_held(int count)
{
    FakeBridge& fake = fake_bridge();
    std::unique_lock lock(fake.mutex);
    // The condition is checked before waiting, so calls that were held earlier count too.
    return fake.changed.wait_for(lock, std::chrono::seconds(10), [&] { return fake.held >= count; });
}

void release_transcriptions()
{
    {
        const std::lock_guard lock(fake_bridge().mutex);
        fake_bridge().holding = false;
    }
    fake_bridge().changed.notify_all();
}

} // namespace pellix_transcribe::service::testing
