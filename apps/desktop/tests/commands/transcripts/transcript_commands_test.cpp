// The transcript and caption commands through the router of a set-up application, on its real
// transcription service with the linked media module (PocketSphinx, Apertium): transcribe_recording,
// translate_recording, is_transcribing, get_transcript, caption_languages, get_captions and
// reveal_captions. The module's transcription and translation can be held at a gate, so that the
// states between the events can be looked at.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
namespace recording = pellix_core::domain::recording;
using namespace std::chrono_literals;
using namespace std::string_literals;
using pellix_core::json::Node;
using recording::RecordingId;
using recording::RecordingMeta;

// Upper bound for one wait, not an expected time. The gate's wait returns as soon as its condition
// holds, so a generous value costs time only in a run that is failing anyway.
constexpr auto event_bound = 120s;

// Holds the module calls of one kind while closed; counts the calls waiting at it.
class Gate {
public:
    // Nobody is notified, since closing can let no waiter go on. It holds only calls that reach
    // pass() afterwards, so a test closes the gate before it queues the job it wants held.
    void close()
    {
        const std::lock_guard held(m_lock);
        m_open = false;
    }
    // The flag changes under the lock, so that a call between checking it and going to sleep
    // cannot lose the wake-up. The lock is released before the notification, so woken threads need
    // not block on it at once.
    void open()
    {
        {
            const std::lock_guard held(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Runs on the thread that makes the module call. Even with the gate open the call is counted
    // for a moment, then goes straight through.
    void pass()
    {
        std::unique_lock held(m_lock);
        ++m_waiting;
        // One condition variable serves both directions: this wakes a test in wait_for_waiting,
        // open() wakes the held calls. Hence notify_all, as a single notification could reach the
        // wrong kind of waiter.
        m_changed.notify_all();
        // The wait gives up the lock while it sleeps, so the test can read the count and open the
        // gate. A held call looks at the flag again only when it wakes, so open() followed at once
        // by close() may leave it held.
        m_changed.wait(held, [this] { return m_open; });
        // The lock is held again once the wait returns, so the count needs no further guard.
        --m_waiting;
    }
    // True means that enough calls are inside pass(); with the gate closed they stay there, and
    // the test can look at a settled state. With the gate open the count drops again at once and
    // may be missed, so close first. Running out of time gives false.
    bool wait_for_waiting(int count)
    {
        std::unique_lock held(m_lock);
        return m_changed.wait_for(held, event_bound, [&] { return m_waiting >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Open from the start, so the held functions behave like the linked module until a test closes
    // a gate.
    bool m_open = true;
    int m_waiting = 0;
};

// held_transcribe and its like have the module's own signatures and cannot be handed a gate, so
// they fetch it here. The static is built on first use, which C++ makes safe between the test's
// thread and the worker's, and it lives on from one test to the next.
Gate& transcriptions()
{
    static Gate gate;
    return gate;
}
Gate& translations()
{
    static Gate gate;
    return gate;
}

// A table separate from the one in the options. The held functions must forward through this one:
// the entries in the options point back at them, and calling those would recurse without end.
const pellix_macos_bridge::ffi::BridgeApi& linked_module()
{
    static const auto linked = pellix_macos_bridge::ffi::BridgeApi::linked();
    return linked;
}

// Waits before the module sees the request, so while the gate is closed the job is running but the
// module has reported no progress through the callback.
char* held_transcribe(const char* request, pellix_progress_fn callback, void* context)
{
    transcriptions().pass();
    return linked_module().transcribe(request, callback, context);
}

char* held_translate(const char* request)
{
    translations().pass();
    return linked_module().translate(request);
}

// What ends the worker thread the way a quitting process does: the job in hand never returns.
char* transcribe_then_end_thread(const char*, pellix_progress_fn, void*)
{
    // Waiting first gives the test time to queue another job behind this one while the thread is
    // still alive.
    transcriptions().pass();
    // pthread_exit does not return, so no result is needed here. Only this thread ends; the
    // process goes on, and the test can look at what becomes of the queue.
    pthread_exit(nullptr);
}

// Whatever a test does, no module call stays held after it.
class GatesOpen {
public:
    // The gates outlive each test, so both are opened at the start as well as at the end.
    GatesOpen() { open_all(); }
    // A failed ASSERT returns from the middle of the test body, past any open() further down; a
    // destructor runs on that way out too.
    ~GatesOpen() { open_all(); }
    GatesOpen(const GatesOpen&) = delete;
    GatesOpen& operator=(const GatesOpen&) = delete;

private:
    static void open_all()
    {
        transcriptions().open();
        translations().open();
    }
};

// Replaces two entries and leaves the rest of the options as they are by default.
CommandAppOptions held_module()
{
    CommandAppOptions options;
    options.bridge.transcribe = &held_transcribe;
    options.bridge.translate = &held_translate;
    return options;
}

// The doubled braces are fmt's escape for a single one. A UUID's text has nothing that JSON must
// escape, so it goes in as it is.
std::string id_argument(const RecordingId& id) { return fmt::format(R"({{"id":"{}"}})", id.to_string()); }

std::string language_argument(const RecordingId& id, std::string_view language)
{
    // The language goes through the JSON writer, because the tests also pass texts with a NUL in
    // them, which would not be valid JSON unescaped. The writer adds the quotes itself, so the
    // placeholder has none: es ends up as "language":"es".
    return fmt::format(R"({{"id":"{}","language":{}}})", id.to_string(), *pellix_core::json::to_text(Node(std::string(language))));
}

// The error reply as the commands give it, for comparing whole: the text "not found: de captions"
// becomes {"message":"not found: de captions"}. The text is escaped, as some expected errors
// repeat a language with a NUL in it.
std::string message(std::string_view text)
{
    return *pellix_core::json::to_text(Node(Node::Object{{"message", Node(std::string(text))}}));
}

// This and the builders below give the full text of an event, and the tests compare it as a
// string, so the order of the members counts as much as their values.
std::string transcription_finished(const RecordingId& id)
{
    return fmt::format(R"({{"type":"transcriptionFinished","id":"{}"}})", id.to_string());
}

std::string translation_finished(const RecordingId& id, std::string_view language)
{
    return fmt::format(R"({{"type":"translationFinished","id":"{}","language":"{}"}})", id.to_string(), language);
}

// The message is put in without escaping, so it must hold no quote, backslash or control
// character.
std::string translation_failed(const RecordingId& id, std::string_view language, std::string_view text)
{
    return fmt::format(R"({{"type":"translationFailed","id":"{}","language":"{}","message":"{}"}})", id.to_string(),
        language, text);
}

std::string transcription_failed(const RecordingId& id, std::string_view text)
{
    return fmt::format(R"({{"type":"transcriptionFailed","id":"{}","message":"{}"}})", id.to_string(), text);
}

// A record whose bundle folder is made in the recordings folder in use, "captions" and all.
RecordingMeta add_record(CommandApp& app, std::string title)
{
    RecordingMeta record;
    record.id = *RecordingId::generate();
    record.title = std::move(title);
    // A fixed instant, so that nothing depends on the clock of the machine.
    record.created_at = pellix_core::time::UtcTime::from_unix(1'740'821'400, 0);
    record.duration_ms = 4000;
    auto made = pellix_storage::project::create_bundle_dir(app.state().recordings_dir(), record.id, record.title);
    // The error is read only if the check fails, because gtest evaluates the streamed text only
    // then.
    EXPECT_TRUE(made) << made.error().display();
    // EXPECT does not stop the helper, so a failed creation goes on with an empty path instead of
    // reading a value that is not there.
    record.bundle_path = recording::BundlePath(made.value_or(fs::path()));
    EXPECT_TRUE(app.state().library->insert(record));
    return record;
}

fs::path bundle_of(const RecordingMeta& record) { return record.bundle_path.to_path(); }

// A record whose "recording.mov" has one mono track of espeak-ng saying "hello world" between a
// second of silence on either side.
RecordingMeta add_spoken_record(CommandApp& app, std::string title)
{
    const RecordingMeta record = add_record(app, std::move(title));
    const pellix_testing::ScratchFolder sounds;
    const std::string voice = (sounds / "voice.wav").string();
    const std::string padded = (sounds / "padded.wav").string();
    // A US English voice at 150 words a minute, to suit the US English model that has to recognise
    // it.
    const auto spoken = pellix_testing::run_program({"espeak-ng", "-v", "en-us+m1", "-s", "150", "-w", voice, "hello world"});
    EXPECT_EQ(spoken.exit_code, 0) << spoken.errors;
    // The rate and channel options stand before the output's name, so sox applies them to the
    // output: the speech becomes 48 kHz mono. The pad effect then puts one second before it and
    // one after.
    const auto placed = pellix_testing::run_program({"sox", voice, "-r", "48000", "-c", "1", padded, "pad", "1", "1"});
    EXPECT_EQ(placed.exit_code, 0) << placed.errors;
    // ffmpeg picks the container from the .mov ending; the file has an audio track and no picture.
    EXPECT_EQ(pellix_testing::run_ffmpeg({"-i", padded, "-c:a", "aac", (bundle_of(record) / "recording.mov").string()}), "");
    return record;
}

std::size_t count_of(const std::vector<std::string>& events, const std::string& event)
{
    return static_cast<std::size_t>(std::ranges::count(events, event));
}

// The events once `times` of them begin with `start`; fails the test after the bound.
std::vector<std::string> events_once_starting(CommandApp& app, const std::string& start, std::size_t times = 1)
{
    // Kept outside the condition, so that the caller gets the last list seen even when the wait
    // runs out.
    std::vector<std::string> events;
    // The GTK main loop is pumped rather than the thread put to sleep, so work that is due on the
    // loop still runs while the test waits.
    const bool came = pellix_testing::pump_gtk_until(
        [&] {
            // Each poll counts over the whole list, not just what came since this call. To wait
            // for a second event of a kind that has come once already, a test must ask for two.
            events = app.events();
            return static_cast<std::size_t>(std::ranges::count_if(
                       events, [&](const std::string& event) { return event.starts_with(start); }))
                >= times;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(event_bound), 10ms);
    EXPECT_TRUE(came) << start << " did not come";
    return events;
}

// The events once `event` has been published `times` times.
std::vector<std::string> events_once(CommandApp& app, const std::string& event, std::size_t times = 1)
{
    // The complete event is used as the prefix. It ends with its closing brace, so the prefix
    // matches that event and no longer one; the check below confirms it by equality.
    auto events = events_once_starting(app, event, times);
    EXPECT_GE(count_of(events, event), times) << event;
    return events;
}

// The events about `id` other than progress, in order.
std::vector<std::string> outcomes_of(const std::vector<std::string>& events, const RecordingId& id)
{
    std::vector<std::string> outcomes;
    for (const std::string& event : events) {
        // The number of progress events depends on how the recogniser runs, so they would make an
        // exact comparison unsteady. The id may stand anywhere in the event's text.
        if (event.find(id.to_string()) != std::string::npos && !event.starts_with(R"({"type":"transcriptionProgress")"))
            outcomes.push_back(event);
    }
    return outcomes;
}

// The "language" of each caption JSON file as the folder lists them.
std::vector<std::string> json_file_languages(const fs::path& captions)
{
    std::vector<std::string> languages;
    // The order of a folder's entries is unspecified and is deliberately not sorted here: the
    // tests compare this list with the command's reply, which is expected in the folder's own
    // order.
    for (const auto& entry : fs::directory_iterator(captions)) {
        if (entry.path().extension() != ".json")
            continue;
        auto tree = pellix_core::json::parse(pellix_testing::file_content(entry.path()));
        // A file that does not parse gives no language and is passed over, just as the command is
        // expected to do.
        const Node* language = tree ? tree->find("language") : nullptr;
        if (language && language->as_string())
            languages.push_back(*language->as_string());
    }
    return languages;
}

std::vector<std::string> strings_of(std::string_view reply)
{
    std::vector<std::string> texts;
    auto tree = pellix_core::json::parse(reply);
    if (!tree || !tree->as_array()) {
        ADD_FAILURE() << "not a list: " << reply;
        return texts;
    }
    for (const Node& one : *tree->as_array())
        texts.push_back(one.as_string() ? *one.as_string() : "(not a text)");
    return texts;
}

// A failed parse and an absent key both give null, so one check covers both. The result points
// into the tree, so callers keep the tree in a variable of its own.
const Node* member(const pellix_core::json::JsonResult<Node>& tree, std::string_view key)
{
    return tree ? tree->find(key) : nullptr;
}

void pump_for(std::chrono::milliseconds span)
{
    // The condition never holds, so the loop is pumped for the whole span. Used to show that
    // something does not come.
    pellix_testing::pump_gtk_until([] { return false; }, span, 10ms);
}

TEST(TranscriptCommands, TranscribeQueuesOnceAndTheOutcomesComeAsEvents)
{
    const GatesOpen gates;
    auto app = CommandApp::start(held_module());
    ASSERT_TRUE(app);
    // These two languages make each transcription go on to translate into them; each_run below
    // expects them in this order.
    ASSERT_TRUE(app->state().settings->update([](auto& settings) { settings.captions.translate_to = {"es", "ca"}; }));
    const RecordingMeta record = add_spoken_record(*app, "Greeting");
    const RecordingId& id = record.id;

    transcriptions().close();
    translations().close();
    EXPECT_EQ(app->call("transcribe_recording", id_argument(id)), "null");
    EXPECT_EQ(app->call("is_transcribing", id_argument(id)), "true");
    // From here on the worker is known to be inside the module call, so the next job is sure to
    // queue behind it rather than run.
    ASSERT_TRUE(transcriptions().wait_for_waiting(1));

    // A recording whose movie cannot be read, queued behind the one held.
    const RecordingMeta unreadable = add_record(*app, "No movie");
    EXPECT_EQ(app->call("transcribe_recording", id_argument(unreadable.id)), "null");
    EXPECT_EQ(app->call("is_transcribing", id_argument(unreadable.id)), "true");

    // Running or queued, a second one is refused and nothing is queued.
    const std::string busy = message("invalid input: this recording is already being transcribed");
    // Taken while the worker is held at the gate, so a difference afterwards can come only from
    // the refused calls.
    const Snapshot before = app->snapshot();
    const std::size_t published = app->events().size();
    EXPECT_EQ(app->call("transcribe_recording", id_argument(id)), busy);
    EXPECT_EQ(app->call("transcribe_recording", id_argument(unreadable.id)), busy);
    EXPECT_EQ(app->snapshot(), before);
    EXPECT_EQ(app->events().size(), published);
    EXPECT_EQ(app->call("is_transcribing", id_argument(id)), "true");

    // Once the transcription itself is done it counts no more, though its translations still run.
    transcriptions().open();
    events_once(*app, transcription_finished(id));
    // The translations gate has been closed since before the first job, so the worker now stands
    // in the first translation, and the answers below come from a settled state.
    ASSERT_TRUE(translations().wait_for_waiting(1));
    EXPECT_EQ(app->call("is_transcribing", id_argument(id)), "false");
    // Accepted although the first run still has translations to do. This is the second run that
    // the comparison of both runs counts on.
    EXPECT_EQ(app->call("transcribe_recording", id_argument(id)), "null");
    translations().open();

    // A failed transcription may be queued again once its event has come.
    const std::string failed_start = R"({"type":"transcriptionFailed","id":")" + unreadable.id.to_string() + "\"";
    events_once_starting(*app, failed_start);
    EXPECT_EQ(app->call("is_transcribing", id_argument(unreadable.id)), "false");
    EXPECT_EQ(app->call("transcribe_recording", id_argument(unreadable.id)), "null");
    // The first failure stays in the list, so the second attempt shows as a count of two.
    events_once_starting(*app, failed_start, 2);

    // Catalan comes last in a run, so its second event means that both runs are complete.
    const std::vector<std::string> events = events_once(*app, translation_finished(id, "ca"), 2);
    const std::vector<std::string> each_run{
        transcription_finished(id), translation_finished(id, "es"), translation_finished(id, "ca")};
    std::vector<std::string> both_runs = each_run;
    both_runs.insert(both_runs.end(), each_run.begin(), each_run.end());
    // Six events in strict order: the second run's transcription must not finish before both
    // translations of the first.
    EXPECT_EQ(outcomes_of(events, id), both_runs);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.front().starts_with(R"({"type":"transcriptionProgress","id":")" + id.to_string())) << events.front();
    EXPECT_EQ(app->call("is_transcribing", id_argument(id)), "false");

    // What the worker wrote, as the readers answer it.
    const auto transcript = pellix_core::json::parse(app->call("get_transcript", id_argument(id)));
    const Node* locale = member(transcript, "locale");
    ASSERT_TRUE(locale && locale->as_string());
    EXPECT_EQ(*locale->as_string(), "en-US");
    const Node* segments = member(transcript, "segments");
    ASSERT_TRUE(segments && segments->as_array() && !segments->as_array()->empty());
    const Node* said = segments->as_array()->front().find("text");
    ASSERT_TRUE(said && said->as_string());
    // Only one word is looked for, so the test does not hang on the recogniser getting the whole
    // phrase right.
    EXPECT_NE(said->as_string()->find("hello"), std::string::npos) << *said->as_string();

    const std::string listed = app->call("caption_languages", id_argument(id));
    EXPECT_EQ(strings_of(listed), json_file_languages(bundle_of(record) / "captions"));
    const std::vector<std::string> languages = strings_of(listed);
    // Compared as a set, because the folder's order is not known beforehand. The en-US track comes
    // from the transcription itself, the other two from the translations.
    EXPECT_EQ(std::set<std::string>(languages.begin(), languages.end()), (std::set<std::string>{"ca", "en-US", "es"}));

    for (const char* language : {"es", "ca"}) {
        SCOPED_TRACE(language);
        const auto track = pellix_core::json::parse(app->call("get_captions", language_argument(id, language)));
        const Node* named = member(track, "language");
        const Node* translated = member(track, "isTranslation");
        ASSERT_TRUE(named && named->as_string() && translated && translated->as_bool());
        EXPECT_EQ(*named->as_string(), language);
        EXPECT_TRUE(*translated->as_bool());
    }

    const auto found = pellix_core::json::parse(app->call("search_recordings", R"({"query":"hello"})"));
    ASSERT_TRUE(found && found->as_array());
    ASSERT_EQ(found->as_array()->size(), 1U);
    const Node* snippet = found->as_array()->front().find("snippet");
    ASSERT_TRUE(snippet && snippet->as_string());
    // The match is framed by the control characters 1 and 2. The literal works because a hex
    // escape runs on as long as hex digits follow, and h is none; a word starting with a to f
    // would be swallowed into it.
    EXPECT_NE(snippet->as_string()->find("\x01hello\x02"), std::string::npos) << *snippet->as_string();
}

TEST(TranscriptCommands, TranslateChecksItsLanguageAndWaitsBehindATranscription)
{
    const GatesOpen gates;
    auto app = CommandApp::start(held_module());
    ASSERT_TRUE(app);

    // Never transcribed: queued all the same, and the worker says why it failed.
    const RecordingMeta silent = add_record(*app, "Silent");
    EXPECT_EQ(app->call("translate_recording", language_argument(silent.id, "es")), "null");
    events_once(*app, translation_failed(silent.id, "es", "invalid input: transcribe the recording first"));

    // Queued behind a transcription of the same recording, it translates what that wrote.
    const RecordingMeta spoken = add_spoken_record(*app, "Greeting");
    transcriptions().close();
    EXPECT_EQ(app->call("transcribe_recording", id_argument(spoken.id)), "null");
    ASSERT_TRUE(transcriptions().wait_for_waiting(1));
    EXPECT_EQ(app->call("translate_recording", language_argument(spoken.id, "es")), "null");
    EXPECT_EQ(app->call("is_transcribing", id_argument(spoken.id)), "true") << "translations never count";
    transcriptions().open();
    const auto events = events_once(*app, translation_finished(spoken.id, "es"));
    // Had the translation run first, it would have failed as it did for the silent recording.
    // Success in this order shows that it waited for the transcript.
    EXPECT_EQ(outcomes_of(events, spoken.id),
        (std::vector<std::string>{transcription_finished(spoken.id), translation_finished(spoken.id, "es")}));

    // A language that could name another folder is refused where it enters.
    const Snapshot before = app->snapshot();
    const std::size_t published = app->events().size();
    // The s suffix keeps the text after the NUL, giving four characters. A plain literal would
    // stop at the NUL and leave "de", which is no bad language at all.
    for (const std::string& language : std::vector<std::string>{"../x", "", "es/../../x", "de\u0000x"s}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(app->call("translate_recording", language_argument(spoken.id, language)),
            message("invalid input: invalid language"));
    }
    // An event that should not come cannot be waited for, so a wrongly queued job gets two seconds
    // to show itself.
    pump_for(2s);
    EXPECT_EQ(app->events().size(), published) << "nothing was queued";
    EXPECT_EQ(app->snapshot(), before);
}

TEST(TranscriptCommands, UnknownRecordingsFailOnTheWorkerOrAsNotFound)
{
    const GatesOpen gates;
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const RecordingId unknown = *RecordingId::generate();
    const std::string not_found = message("not found: recording " + unknown.to_string());
    const Snapshot before = app->snapshot();
    for (const char* command : {"get_transcript", "caption_languages", "reveal_captions"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(app->call(command, id_argument(unknown)), not_found);
    }
    EXPECT_EQ(app->call("get_captions", language_argument(unknown, "de")), not_found);
    // Unlike the readers above, this one does not report an unknown recording: it has no
    // transcription under way, so the answer is plainly false.
    EXPECT_EQ(app->call("is_transcribing", id_argument(unknown)), "false");

    // Not a UUID: the frame's argument error, before anything is asked.
    for (const char* command : {"transcribe_recording", "translate_recording", "is_transcribing", "get_transcript",
             "caption_languages", "get_captions", "reveal_captions"}) {
        SCOPED_TRACE(command);
        const std::string reply = app->call(command, R"({"id":"take-1","language":"de"})");
        // This error is a bare JSON string, so the reply begins with a quote and not with a
        // message object.
        EXPECT_TRUE(reply.starts_with(fmt::format(R"("invalid args `id` for command `{}`: )", command))) << reply;
    }
    EXPECT_EQ(app->snapshot(), before);
    EXPECT_TRUE(app->opener().wait_for(1, 500ms).empty()) << "nothing is opened";
    EXPECT_TRUE(app->events().empty());

    // Queueing does not look the recording up: the worker reports it.
    EXPECT_EQ(app->call("transcribe_recording", id_argument(unknown)), "null");
    events_once(*app, transcription_failed(unknown, "not found: recording " + unknown.to_string()));
    EXPECT_EQ(app->call("is_transcribing", id_argument(unknown)), "false");
    EXPECT_EQ(app->call("translate_recording", language_argument(unknown, "es")), "null");
    events_once(*app, translation_failed(unknown, "es", "not found: recording " + unknown.to_string()));
}

TEST(TranscriptCommands, AStoppedWorkerRefusesEveryJobAndMarksNothing)
{
    const GatesOpen gates;
    CommandAppOptions options;
    options.bridge.transcribe = &transcribe_then_end_thread;
    auto app = CommandApp::start(options);
    ASSERT_TRUE(app);
    const RecordingMeta record = add_spoken_record(*app, "Greeting");
    const RecordingId& id = record.id;

    transcriptions().close();
    EXPECT_EQ(app->call("transcribe_recording", id_argument(id)), "null");
    ASSERT_TRUE(transcriptions().wait_for_waiting(1));
    // Still accepted, because the worker's thread is alive at the gate; it ends only when the gate
    // opens.
    EXPECT_EQ(app->call("translate_recording", language_argument(id, "es")), "null");
    transcriptions().open();
    // The job queued behind is reported once the queue is closed for good.
    const std::string stopped = "platform error: transcription worker stopped";
    const auto events = events_once(*app, translation_failed(id, "es", stopped));
    // Both jobs are accounted for, the one in hand before the one queued behind it.
    EXPECT_EQ(outcomes_of(events, id), (std::vector<std::string>{transcription_failed(id, stopped), translation_failed(id, "es", stopped)}));
    EXPECT_EQ(app->call("is_transcribing", id_argument(id)), "false");

    const Snapshot before = app->snapshot();
    EXPECT_EQ(app->call("transcribe_recording", id_argument(id)), message(stopped));
    EXPECT_EQ(app->call("is_transcribing", id_argument(id)), "false") << "a refused transcription leaves no mark";
    // Asked a second time because a mark left by the first refusal would turn this answer into
    // "already being transcribed".
    EXPECT_EQ(app->call("transcribe_recording", id_argument(id)), message(stopped));
    EXPECT_EQ(app->call("translate_recording", language_argument(id, "es")), message(stopped));
    EXPECT_EQ(app->snapshot(), before);
    // The refusals come as replies alone; no event has been added since the worker stopped.
    EXPECT_EQ(app->events().size(), events.size());
}

// A valid caption track of `language` as its JSON file holds it.
std::string track_json(std::string_view language)
{
    // Written without spaces and in the member order the command answers with, since a test
    // compares the reply with this text exactly.
    return fmt::format(R"({{"language":"{}","isTranslation":false,"cues":[{{"startMs":0,"endMs":900,"speaker":"you","text":"Hallo"}}]}})",
        language);
}

TEST(TranscriptCommands, CaptionsAreReadOnlyFromTheCaptionsFolder)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const RecordingMeta record = add_record(*app, "Meeting");
    const fs::path bundle = bundle_of(record);
    const fs::path captions = bundle / "captions";
    // Takes away the folder made along with the bundle. This works only while it is empty:
    // std::filesystem::remove throws on a folder with something in it.
    fs::remove(captions);

    // No captions folder yet: no languages, and the folder is handed over all the same, not made.
    EXPECT_EQ(app->call("caption_languages", id_argument(record.id)), "[]");
    EXPECT_EQ(app->call("get_captions", language_argument(record.id, "de")), message("not found: de captions"));
    EXPECT_EQ(app->call("reveal_captions", id_argument(record.id)), "null");
    EXPECT_EQ(app->opener().wait_for_started(1), std::vector<std::vector<std::string>>{{captions.string()}});
    EXPECT_FALSE(fs::exists(captions));

    // The language comes from each JSON file's content; other files and unreadable ones are left out.
    fs::create_directories(captions);
    pellix_testing::write_content(captions / "de.json", track_json("de"));
    pellix_testing::write_content(captions / "de.srt", "1\n00:00:00,000 --> 00:00:00,900\nHallo\n");
    pellix_testing::write_content(captions / "de.vtt", "WEBVTT\n\n00:00.000 --> 00:00.900\nHallo\n");
    pellix_testing::write_content(captions / "x.json", "{\"language\":");
    // The name says one language and the content another, so the listing shows which of the two it
    // goes by: fr is expected, not renamed.
    pellix_testing::write_content(captions / "renamed.json", track_json("fr"));
    const std::string listed = app->call("caption_languages", id_argument(record.id));
    EXPECT_EQ(strings_of(listed), json_file_languages(captions));
    const auto languages = strings_of(listed);
    // A multiset, so that a language listed twice would fail; a set would hide it.
    EXPECT_EQ(std::multiset<std::string>(languages.begin(), languages.end()), (std::multiset<std::string>{"de", "fr"}));
    // With a single readable track left, the reply can be compared as exact text whatever the
    // folder's order.
    fs::remove(captions / "renamed.json");
    EXPECT_EQ(app->call("caption_languages", id_argument(record.id)), R"(["de"])");
    EXPECT_EQ(app->call("get_captions", language_argument(record.id, "de")), track_json("de"));

    // Valid tracks planted where a language that is not a tag would lead.
    const fs::path outside = bundle.parent_path() / "x.json";
    pellix_testing::write_content(outside, track_json("planted"));
    fs::create_directories(captions / "a");
    pellix_testing::write_content(captions / "a" / "b.json", track_json("planted"));
    const Snapshot before = app->snapshot();
    for (const std::string& language : std::vector<std::string>{"../../x", "a/b", "..", ".", "", "/", "de\u0000x"s, "de x"}) {
        SCOPED_TRACE(language);
        // Each gets the same answer as a track that does not exist, so the planted files do not
        // show. The empty language leaves two spaces in a row in the text.
        EXPECT_EQ(app->call("get_captions", language_argument(record.id, language)), message("not found: " + language + " captions"));
    }
    // Asked for by name, a file that does not read is the reader's error.
    const std::string corrupt = app->call("get_captions", language_argument(record.id, "x"));
    EXPECT_TRUE(corrupt.starts_with(R"({"message":"serialization error: )")) << corrupt;
    EXPECT_EQ(app->snapshot(), before);

    // A folder under a track's name exists but cannot be read as a file, so asking for it gives an
    // I/O error and not "not found". The listing passes it over.
    fs::create_directories(captions / "it.json");
    const std::string folder = app->call("get_captions", language_argument(record.id, "it"));
    EXPECT_TRUE(folder.starts_with(R"({"message":"I/O error: )")) << folder;
    EXPECT_EQ(app->call("caption_languages", id_argument(record.id)), R"(["de"])");
}

TEST(TranscriptCommands, TheTranscriptIsNullWhenAbsentAndTheReadersErrorWhenBroken)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const RecordingMeta record = add_record(*app, "Meeting");
    const fs::path transcript = bundle_of(record) / "transcript.json";
    EXPECT_EQ(app->call("get_transcript", id_argument(record.id)), "null");

    // Also the exact text expected back, so its member order and the form of the time must match
    // what the command writes.
    const std::string written =
        R"({"locale":"en-US","createdAt":"2026-03-01T09:15:02.123Z","segments":[{"speaker":"you","startMs":0,"endMs":900,"text":"hello","words":[]}]})";
    pellix_testing::write_content(transcript, written);
    EXPECT_EQ(app->call("get_transcript", id_argument(record.id)), written);

    pellix_testing::write_content(transcript, "{\"locale\":\"en-US\"");
    const std::string corrupt = app->call("get_transcript", id_argument(record.id));
    EXPECT_TRUE(corrupt.starts_with(R"({"message":"serialization error: )")) << corrupt;
    // The file has to go first, as no folder can be made under a name that a file holds.
    fs::remove(transcript);
    fs::create_directories(transcript);
    const std::string folder = app->call("get_transcript", id_argument(record.id));
    EXPECT_TRUE(folder.starts_with(R"({"message":"I/O error: )")) << folder;
}

TEST(TranscriptCommands, ABundlePathOfAnotherFormIsNeverRead)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    // A record pointing at a folder that is no bundle, holding what a bundle would.
    const pellix_testing::ScratchFolder elsewhere;
    fs::create_directories(elsewhere / "captions");
    // A valid track, so that reading this folder would give a proper answer and the refusal can
    // only come from the path.
    pellix_testing::write_content(elsewhere / "captions" / "de.json", track_json("de"));
    RecordingMeta record;
    record.id = *RecordingId::generate();
    record.title = "Elsewhere";
    record.created_at = pellix_core::time::UtcTime::from_unix(1'740'821'400, 0);
    // The folder exists and is readable; it just does not have the form of a bundle's path. Each
    // command that reads the bundle must refuse it before touching the disk there.
    record.bundle_path = recording::BundlePath(elsewhere.path());
    ASSERT_TRUE(app->state().library->insert(record));

    const std::string invalid_path = message("invalid input: invalid path");
    for (const char* command : {"get_transcript", "caption_languages", "reveal_captions"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(app->call(command, id_argument(record.id)), invalid_path);
    }
    EXPECT_EQ(app->call("get_captions", language_argument(record.id, "de")), invalid_path);
    EXPECT_TRUE(app->opener().wait_for(1, 500ms).empty());
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
