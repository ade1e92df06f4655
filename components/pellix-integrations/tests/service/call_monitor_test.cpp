/*
 * Drives the call tracking rules through a fake audio source, so that neither an audio server nor
 * real waiting is needed for most cases. A test sets what the source lists, lets the poller ask
 * once, then compares the events drained from the bus with the exact poll at which they are due.
 * Monitor, poller and bus are joined in one harness, and since counts carry over from poll to
 * poll, each case of a table gets a harness of its own. The last three tests run the real detector
 * thread instead, so there the fake source is shared between threads and guards its state with a
 * mutex.
 */
#include <atomic>
#include <new>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include "pellix_core/log/log.hpp"
#include "pellix_integrations/service/call_monitor.hpp"
#include "support/pulse/test_audio.hpp"

namespace pellix_integrations::service {
namespace {

using namespace std::chrono_literals;
using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::events::AppEvent;
namespace app_event = pellix_core::events::app_event;

// The last field is set to true, as for a stream that really records a microphone; the cases that
// need it false build the AudioProcess themselves. Without a pid the entry stands for a process
// the server does not name.
AudioProcess recording(std::string bundle_id, std::string name, std::optional<pid_t> pid = std::nullopt)
{
    return AudioProcess{std::move(bundle_id), std::move(name), pid, true};
}

// Hands out what the test says the audio server lists; may fail or throw instead.
class FakeSource final : public CallProcessSource {
public:
    // List returns the stored processes, Fail returns an error value and Throw raises an
    // exception, so both ways a listing can go wrong are covered.
    enum class Answer { List, Fail, Throw };

    // The count goes up before the answer is chosen, so failed and throwing listings count as
    // polls too.
    Result<std::vector<AudioProcess>> audio_processes() override
    {
        // Being a scoped lock, it is also released when the Throw answer leaves by exception; the
        // next poll would otherwise deadlock.
        std::lock_guard lock(m_mutex);
        ++m_polls;
        if (m_answer == Answer::Fail)
            return std::unexpected(CoreError::platform("pa_context_connect: Connection refused"));
        if (m_answer == Answer::Throw)
            throw std::bad_alloc();
        return m_processes;
    }

    void set_wake(std::function<void()> wake) override
    {
        std::lock_guard lock(m_mutex);
        m_wake = std::move(wake);
    }

    // List and answer change under one lock, so a poll on the detector's thread sees both old or
    // both new. They stay in force until the next call, which puts the answer back to List unless
    // told otherwise.
    void set(std::vector<AudioProcess> processes, Answer answer = Answer::List)
    {
        std::lock_guard lock(m_mutex);
        m_processes = std::move(processes);
        m_answer = answer;
    }

    int polls() const
    {
        std::lock_guard lock(m_mutex);
        return m_polls;
    }

    // Calls the stored callback from the test's thread, as a source would on noticing a new
    // recorder.
    void wake()
    {
        std::function<void()> wake;
        {
            // Only the copy is made under the lock. The callback runs after its release, so it may
            // take locks of its own or call back into this source without deadlock.
            std::lock_guard lock(m_mutex);
            wake = m_wake;
        }
        // Calling an empty std::function throws, so a wake before any callback was set does
        // nothing.
        if (wake)
            wake();
    }

private:
    // Guards every field below; mutable because the const polls() locks it as well.
    mutable std::mutex m_mutex;
    std::vector<AudioProcess> m_processes;
    Answer m_answer = Answer::List;
    int m_polls = 0;
    std::function<void()> m_wake;
};

// A monitor, its poller over a fake source, and a receiver on the bus: one poll at a time.
struct Harness {
    // The order of these members matters: they are built from top to bottom, and the poller is
    // made from the three others above it. The receiver subscribes before any poll can publish, so
    // no event is missed. Destruction runs the other way, the poller first.
    std::shared_ptr<CallMonitor> monitor = std::make_shared<CallMonitor>();
    FakeSource source;
    pellix_core::events::EventSender events = pellix_core::events::EventSender::create();
    pellix_core::events::EventReceiver receiver = events.subscribe();
    CallPoller poller{monitor, source, events};

    // Sets the source's answer, polls once and returns what that poll published, in order of
    // arrival. The bus is emptied each time, so an event is credited to the very poll that caused
    // it. Anything but an AppEvent from try_receive ends the draining.
    std::vector<AppEvent> poll(
        std::vector<AudioProcess> processes, FakeSource::Answer answer = FakeSource::Answer::List)
    {
        source.set(std::move(processes), answer);
        poller.poll();
        std::vector<AppEvent> published;
        for (;;) {
            auto received = receiver.try_receive();
            if (auto* event = std::get_if<AppEvent>(&received))
                published.push_back(std::move(*event));
            else
                return published;
        }
    }
};

// Repeats a whole text, where the std::string constructor repeats a single byte; a character of
// two bytes in UTF-8 needs this.
std::string repeated(std::string_view text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

AppEvent detected(std::string app, std::string bundle_id)
{
    return app_event::CallDetected{std::move(app), std::move(bundle_id)};
}
AppEvent ended(std::string app, std::string bundle_id)
{
    return app_event::CallEnded{std::move(app), std::move(bundle_id)};
}

// --- how many polls make a call

TEST(CallMonitorTest, StartsAfterThePollCountOfItsKind)
{
    // The bundle identifier alone decides the outcome here, as every case records under the same
    // name, "App".
    struct Case {
        const char* name;
        const char* bundle_id;
        // The poll that reports the call; 0: none within 20 polls.
        int detected_at;
    };
    const Case cases[] = {
        // known call apps, browsers and the two Apple apps of the table among them
        {"a call app", "us.zoom.xos", 3},
        {"the last row of the table", "org.whispersystems.signal-desktop", 3},
        {"a browser", "com.google.Chrome", 3},
        {"an Apple app of the table", "com.apple.FaceTime", 3},
        // any other application
        {"an unknown app", "org.example.Recorder", 10},
        {"the table matches with case", "US.ZOOM.XOS", 10},
        {"the table matches whole identifiers", "us.zoom", 10},
        {"a system prefix only counts at the start", "com.example.org.kde.tool", 10},
        // system services never count
        {"another Apple app", "com.apple.VoiceMemos", 0},
        {"the desktop's settings", "org.gnome.Settings", 0},
        {"a volume control", "org.pulseaudio.pavucontrol", 0},
        {"a volume control by its own id", "org.PulseAudio.pavucontrol", 0},
        {"a desktop portal", "org.freedesktop.portal.Desktop", 0},
        {"a KDE component", "org.kde.plasmashell", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        int detected_at = 0;
        // Stops at the first poll that publishes anything. If twenty pass in silence, detected_at
        // keeps its 0, which is what the system services expect; twenty is twice the ten polls an
        // unknown app needs.
        for (int poll = 1; poll <= 20 && detected_at == 0; ++poll) {
            const auto events = harness.poll({recording(c.bundle_id, "App")});
            if (!events.empty()) {
                EXPECT_EQ(events, (std::vector{detected("App", c.bundle_id)}));
                detected_at = poll;
            }
        }
        EXPECT_EQ(detected_at, c.detected_at);
    }
}

// A pattern gives one character per poll: 'x' Zoom records, '.' it does not. The events give what
// that poll publishes: 'D' detected, 'E' ended, '-' nothing.
TEST(CallMonitorTest, CountsConsecutivePollsOnly)
{
    // Pattern and events have the same length and are read side by side. In "xx.xxx" the first two
    // polls count to two, the gap discards them, and polls four to six make the three in a row,
    // hence "-----D".
    struct Case {
        const char* name;
        const char* pattern;
        const char* events;
    };
    const Case cases[] = {
        {"reported at the third poll", "xxx", "--D"},
        {"a gap during the start restarts the count", "xx.xxx", "-----D"},
        {"three polls without input end nothing", "xxx...xxx", "--D------"},
        {"the fourth poll without input ends the call", "xxx....", "--D---E"},
        {"input during the end restarts the count", "xxx...x....", "--D-------E"},
        {"a new call after the end starts from nothing", "xxx....xxx", "--D---E--D"},
        {"an app that never records long enough", "xx.xx.xx.", "---------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        std::string events;
        for (const char poll : std::string_view(c.pattern)) {
            const auto published =
                harness.poll(poll == 'x' ? std::vector{recording("us.zoom.xos", "Zoom")} : std::vector<AudioProcess>{});
            // Only one app is ever listed, so a poll can bring one event at most; that lets a
            // single character stand for each poll. It also guards the access to published[0]
            // against hiding a second event.
            ASSERT_LE(published.size(), 1u);
            events += published.empty()                                         ? '-'
                : std::holds_alternative<app_event::CallDetected>(published[0]) ? 'D'
                                                                                : 'E';
        }
        EXPECT_EQ(events, c.events);
    }
}

// --- what is never a call

TEST(CallMonitorTest, NeverTracksRecordersThatAreNotAnotherAppsMicrophone)
{
    // A real child is needed, because the rule looks at how a process is related to this one. It
    // sleeps for 30 seconds so that it is still alive while its case is polled.
    pellix_platform::pulse::testing::ChildProcess child({"sleep", "30"}, {});
    ASSERT_GT(child.pid(), 0);
    struct Case {
        const char* name;
        AudioProcess process;
        bool reported;
    };
    // Every case but the one without an application uses Zoom's identifier, which would be
    // reported at the third poll; whatever goes unreported is thus held back by the rule under
    // test and not by a longer count. The parent's case shows that kinship counts in one direction
    // only, from us down to what we started.
    const Case cases[] = {
        {"our own recorder", recording("us.zoom.xos", "Zoom", getpid()), false},
        {"a process we started (a web view)", recording("us.zoom.xos", "Zoom", child.pid()), false},
        {"a paused stream, a monitor or a meter", AudioProcess{"us.zoom.xos", "Zoom", std::nullopt, false}, false},
        {"a stream without an application", recording("", "Zoom"), false},
        // the rules leave other processes alone
        {"the process that started us", recording("us.zoom.xos", "Zoom", getppid()), true},
        {"a process the server does not name", recording("us.zoom.xos", "Zoom"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        std::vector<AppEvent> published;
        // Five polls are two more than a known call app needs, so the expected single event also
        // shows that a running call is not reported again.
        for (int poll = 0; poll < 5; ++poll) {
            for (AppEvent& event : harness.poll({c.process}))
                published.push_back(std::move(event));
        }
        EXPECT_EQ(published.size(), c.reported ? 1u : 0u);
        EXPECT_EQ(harness.monitor->active_calls().size(), c.reported ? 1u : 0u);
    }
}

// --- the table

TEST(CallMonitorTest, KeepsANameWhileTrackedAndTakesANewOneAfterRemoval)
{
    // The first two polls count to two under the old name and the empty one drops the entry. The
    // new name then needs three polls of its own, so the detection at the sixth poll in all
    // carries "Zoom Workplace".
    Harness harness;
    harness.poll({recording("us.zoom.xos", "Zoom")});
    harness.poll({recording("us.zoom.xos", "Zoom")});
    // One poll without input removes the entry that was counting to the start.
    harness.poll({});
    harness.poll({recording("us.zoom.xos", "Zoom Workplace")});
    harness.poll({recording("us.zoom.xos", "Zoom Workplace")});
    EXPECT_EQ(harness.poll({recording("us.zoom.xos", "Zoom Workplace")}),
        (std::vector{detected("Zoom Workplace", "us.zoom.xos")}));

    // During the call the name it was reported with stays; the end carries it too.
    harness.poll({recording("us.zoom.xos", "Renamed")});
    // Overwritten by each poll, so after the loop it holds only what the fourth silent poll
    // published, the one that ends the call.
    std::vector<AppEvent> last;
    for (int poll = 0; poll < 4; ++poll)
        last = harness.poll({});
    EXPECT_EQ(last, (std::vector{ended("Zoom Workplace", "us.zoom.xos")}));
}

TEST(CallMonitorTest, FirstStreamOfAnAppNamesIt)
{
    // Both streams share one identifier and so make one entry: a single event comes out, and the
    // second stream neither adds a call nor changes the name.
    Harness harness;
    std::vector<AppEvent> published;
    for (int poll = 0; poll < 3; ++poll)
        published = harness.poll({recording("com.google.Chrome", "Chrome"), recording("com.google.Chrome", "Helper")});
    EXPECT_EQ(published, (std::vector{detected("Chrome", "com.google.Chrome")}));
}

TEST(CallMonitorTest, PublishesEndsBeforeStartsAndStartsInTextOrder)
{
    Harness harness;
    // The names are chosen against the identifiers: by identifier Discord would start before Zoom,
    // by name "Aaa Zoom" comes first, and that is the order expected. "Zzz Slack" would come last
    // by name, yet its end has to precede both starts.
    const AudioProcess slack = recording("com.tinyspeck.slackmacgap", "Zzz Slack");
    const AudioProcess zoom = recording("us.zoom.xos", "Aaa Zoom");
    const AudioProcess discord = recording("com.hnc.Discord", "Discord");
    harness.poll({slack});
    harness.poll({slack});
    ASSERT_EQ(harness.poll({slack}).size(), 1u);
    // Slack is silent from here: its fourth silent poll is Zoom's and Discord's third recording one.
    harness.poll({});
    harness.poll({zoom, discord});
    harness.poll({discord, zoom});
    EXPECT_EQ(harness.poll({zoom, discord}),
        (std::vector{ended("Zzz Slack", "com.tinyspeck.slackmacgap"), detected("Aaa Zoom", "us.zoom.xos"),
            detected("Discord", "com.hnc.Discord")}));
}

TEST(CallMonitorTest, ListsOnlyReportedCallsByName)
{
    Harness harness;
    EXPECT_TRUE(harness.monitor->active_calls().empty());
    const AudioProcess zoom = recording("us.zoom.xos", "Zoom");
    const AudioProcess discord = recording("com.hnc.Discord", "Discord");
    const AudioProcess other = recording("org.example.Recorder", "A recorder");
    // After these three polls the two call apps are reported, while the unknown recorder stands at
    // three of its ten.
    for (int poll = 0; poll < 3; ++poll)
        harness.poll({zoom, discord, other});
    // The recorder is still counting to ten: not in a call yet.
    EXPECT_EQ(harness.monitor->active_calls(),
        (std::vector{CallApp{"Discord", "com.hnc.Discord"}, CallApp{"Zoom", "us.zoom.xos"}}));
    // Discord is missing for four polls, which ends its call; the recorder reaches seven.
    for (int poll = 0; poll < 4; ++poll)
        harness.poll({zoom, other});
    EXPECT_EQ(harness.monitor->active_calls(), (std::vector{CallApp{"Zoom", "us.zoom.xos"}}));
    // Three more bring the recorder to ten, so it now joins the list, sorted by name ahead of
    // Zoom.
    for (int poll = 0; poll < 3; ++poll)
        harness.poll({zoom, other});
    EXPECT_EQ(harness.monitor->active_calls(),
        (std::vector{CallApp{"A recorder", "org.example.Recorder"}, CallApp{"Zoom", "us.zoom.xos"}}));
}

// --- texts

TEST(CallMonitorTest, TextFormsAreExact)
{
    struct Case {
        const char* name;
        CallEvent event;
        const char* text;
    };
    const Case cases[] = {
        {"a start", CallStarted{{"Zoom", "us.zoom.xos"}},
            R"(Started(CallApp { name: "Zoom", bundle_id: "us.zoom.xos" }))"},
        {"an end", CallEnded{{"Slack", "com.tinyspeck.slackmacgap"}},
            R"(Ended(CallApp { name: "Slack", bundle_id: "com.tinyspeck.slackmacgap" }))"},
        {"quotes and backslashes", CallStarted{{"Say \"hi\" \\o/", "a\\b"}},
            R"(Started(CallApp { name: "Say \"hi\" \\o/", bundle_id: "a\\b" }))"},
        {"control characters",
            CallEnded{{"a\nb\tc\rd\x01"
                       "e\x7f",
                ""}},
            R"(Ended(CallApp { name: "a\nb\tc\rd\u{1}e\u{7f}", bundle_id: "" }))"},
        {"other characters as they are", CallStarted{{"Zoom – Réunion ☎", "us.zoom.xos"}},
            R"(Started(CallApp { name: "Zoom – Réunion ☎", bundle_id: "us.zoom.xos" }))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_form(c.event), c.text);
    }
}

TEST(CallMonitorTest, LogsEachEventBeforePublishingIt)
{
    // The sink has to be in place before the harness polls, since the test reads back what was
    // logged along the way.
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink scoped(sink);
    Harness harness;
    std::vector<AppEvent> published;
    // Each pass replaces the result, so the single event checked below is that of the third poll,
    // and the two before it are left to other tests.
    for (int poll = 0; poll < 3; ++poll)
        published = harness.poll({recording("us.zoom.xos", "Zoom")});
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].serialize().value(), R"({"type":"callDetected","app":"Zoom","bundleId":"us.zoom.xos"})");
    for (int poll = 0; poll < 4; ++poll)
        published = harness.poll({});
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].serialize().value(), R"({"type":"callEnded","app":"Zoom","bundleId":"us.zoom.xos"})");

    std::vector<std::pair<std::string, std::string>> logged;
    // Records of other targets are skipped, so logging elsewhere in the process cannot disturb the
    // comparison.
    for (const auto& record : sink->records()) {
        if (record.target == "pellix_integrations::service")
            logged.emplace_back(record.message, record.field("app"));
    }
    // The field holds the app's text form alone, without the Started or Ended around it; the
    // message tells which of the two it was.
    const std::string app = R"(CallApp { name: "Zoom", bundle_id: "us.zoom.xos" })";
    EXPECT_EQ(logged, (std::vector<std::pair<std::string, std::string>>{{"call detected", app}, {"call ended", app}}));
}

// Names and identifiers come from other programs (F24): whatever they declare, the interface gets
// one line of well-formed text of bounded length.
TEST(CallMonitorTest, CleansTextsFromOtherPrograms)
{
    struct Case {
        const char* name;
        std::string declared;
        std::string published;
    };
    // Only the escape byte of "\x1b[31m" is a control character, so the printable "[31m" stays;
    // \xc2\x85 is a control character of two bytes and goes as a whole. The limit counts
    // characters, not bytes: 100 "a" and 28 "é" make 128 characters in 156 bytes, and 127 "a"
    // leave room for exactly one "é" of two bytes.
    const Case cases[] = {
        {"control characters go", "Zo\x1b[31mom\n\xc2\x85", "Zo[31mom"},
        {"ill-formed text is repaired", "Zoom \xff!", "Zoom \xef\xbf\xbd!"},
        {"long names are cut at 128 characters", std::string(100, 'a') + repeated("\xc3\xa9", 100),
            std::string(100, 'a') + repeated("\xc3\xa9", 28)},
        {"the cut never splits a character", std::string(127, 'a') + "\xc3\xa9\xc3\xa9",
            std::string(127, 'a') + "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        std::vector<AppEvent> published;
        // The identifier is declared with a newline at its end. That it is reported at the third
        // poll, not the tenth, shows it is matched against the table in its cleaned form.
        for (int poll = 0; poll < 3; ++poll)
            published = harness.poll({recording("us.zoom.xos" + std::string("\n"), c.declared)});
        ASSERT_EQ(published.size(), 1u);
        EXPECT_EQ(published[0], detected(c.published, "us.zoom.xos"));
    }
}

// --- failures

TEST(CallMonitorTest, FailedListingsAreWarnedOnceAndChangeNothing)
{
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink scoped(sink);
    // Reads the sink anew at each call, so the expectations below see the total so far and not
    // only what is new.
    const auto warnings = [&] {
        std::vector<std::string> out;
        for (const auto& record : sink->records()) {
            if (record.level >= pellix_core::log::Level::Warn && record.target == "pellix_integrations::service")
                out.push_back(record.message + ": " + record.field("err"));
        }
        return out;
    };
    Harness harness;
    const AudioProcess zoom = recording("us.zoom.xos", "Zoom");
    for (int poll = 0; poll < 3; ++poll)
        harness.poll({zoom});
    // These are silent polls one and two of the four that end a call. The failures that follow
    // must leave the count there.
    harness.poll({});
    harness.poll({});
    // Failed polls neither count as silent ones nor end the call.
    for (int poll = 0; poll < 5; ++poll)
        EXPECT_TRUE(harness.poll({}, FakeSource::Answer::Fail).empty());
    EXPECT_EQ(harness.monitor->active_calls(), (std::vector{CallApp{"Zoom", "us.zoom.xos"}}));
    EXPECT_EQ(warnings(),
        (std::vector<std::string>{
            "call detection unavailable: platform error: pa_context_connect: Connection refused"}));
    // A poll that throws is logged and changes nothing either; the poller lives on.
    EXPECT_TRUE(harness.poll({}, FakeSource::Answer::Throw).empty());
    // The exception brings a warning of its own, although the failed listings before it had
    // already used up theirs.
    EXPECT_EQ(warnings().size(), 2u);

    // Third silent poll, and the next is the fourth. Had the five failures or the exception
    // counted, the call would have ended earlier; had they reset the count, it would not end here.
    EXPECT_TRUE(harness.poll({}).empty());
    EXPECT_EQ(harness.poll({}), (std::vector{ended("Zoom", "us.zoom.xos")}));
    // Working again and failing again is not warned about a second time in the same run.
    harness.poll({}, FakeSource::Answer::Fail);
    harness.poll({}, FakeSource::Answer::Fail);
    // Still the failure's one warning and the exception's one, even though good listings came in
    // between.
    EXPECT_EQ(warnings().size(), 2u);
}

// --- the thread

TEST(CallDetectorTest, PollsOnItsNamedThreadUntilDestroyed)
{
    auto source = std::make_unique<FakeSource>();
    // Taken before the pointer is moved into the detector, which owns the source from then on. The
    // reference may be used only while the detector lives.
    FakeSource& fake = *source;
    fake.set({recording("us.zoom.xos", "Zoom")});
    auto events = pellix_core::events::EventSender::create();
    auto receiver = events.subscribe();
    auto monitor = std::make_shared<CallMonitor>();
    auto detector = CallDetector::start(monitor, std::move(source), events, {.poll_interval = 20ms});
    ASSERT_TRUE(detector.has_value());
    // If nothing arrives within two seconds the variant holds no AppEvent, and std::get throws,
    // which fails the test. At 20 ms between polls the third is due after some 40 ms.
    EXPECT_EQ(std::get<AppEvent>(receiver.receive_for(2s)), detected("Zoom", "us.zoom.xos"));
    // Linux limits a thread's name to 16 bytes with the terminating zero, and the expected name
    // fills all 15 characters that leaves.
    char name[16] = {};
    pthread_getname_np((*detector)->native_handle(), name, sizeof name);
    EXPECT_STREQ(name, "pellix-call-det");
    EXPECT_EQ(monitor->active_calls(), (std::vector{CallApp{"Zoom", "us.zoom.xos"}}));

    // The event took three polls, so more than two must have been counted. This is read before the
    // reset below, after which the source may be gone.
    EXPECT_GT(fake.polls(), 2);
    detector->reset();
    // The monitor outlives the thread for whoever else holds it.
    EXPECT_EQ(monitor->active_calls().size(), 1u);
}

TEST(CallDetectorTest, StoppingDoesNotWaitForTheRestOfAnInterval)
{
    auto source = std::make_unique<FakeSource>();
    FakeSource& fake = *source;
    auto monitor = std::make_shared<CallMonitor>();
    auto detector = CallDetector::start(
        monitor, std::move(source), pellix_core::events::EventSender::create(), {.poll_interval = 1h});
    ASSERT_TRUE(detector.has_value());
    // Waits for the first poll, so that the stop meets a thread that has started its work; the
    // ten-second limit keeps a thread that never polls from hanging the test.
    for (const auto give_up = std::chrono::steady_clock::now() + 10s;
         fake.polls() == 0 && std::chrono::steady_clock::now() < give_up;)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(fake.polls(), 1);
    // The thread now waits out an hour: a stop that waited for it could not return within a test
    // run, and one that does not returns at once however loaded the machine.
    const auto before = std::chrono::steady_clock::now();
    detector->reset();
    // Far more than a prompt stop needs and far less than the hour's interval, so the two outcomes
    // cannot be confused.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
}

TEST(CallDetectorTest, ANewRecorderCutsOneWaitShort)
{
    auto source = std::make_unique<FakeSource>();
    FakeSource& fake = *source;
    // With two seconds between regular polls, a second poll within 500 ms can only come from the
    // wake.
    auto detector = CallDetector::start(std::make_shared<CallMonitor>(), std::move(source),
        pellix_core::events::EventSender::create(), {.poll_interval = 2s});
    ASSERT_TRUE(detector.has_value());
    // Returns as soon as the count is reached, or false once the bound has passed; the final
    // comparison reads the count again, so a poll made at the last moment still counts.
    const auto wait_for_polls = [&](int count, std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (fake.polls() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return fake.polls() >= count;
    };
    ASSERT_TRUE(wait_for_polls(1, 1s));
    // The count rises inside the listing, so this call may come before the thread has begun to
    // wait. The wake has to be remembered in that case, or the second poll would be late.
    fake.wake();
    EXPECT_TRUE(wait_for_polls(2, 500ms));
    // Right after an early poll the next one keeps its turn, however often the source calls.
    fake.wake();
    // The pause gives a wrongly early poll time to happen, yet stays well below the two seconds
    // after which the next regular one is due, so the count must still be two.
    std::this_thread::sleep_for(300ms);
    fake.wake();
    EXPECT_EQ(fake.polls(), 2);
}

} // namespace
} // namespace pellix_integrations::service
