/*
 * Drives transcription through the C interface as a client would: a JSON request goes in, a JSON
 * reply comes out, and progress arrives through a callback. Movies are made on the spot from
 * synthesised speech and encoded with ffmpeg, then named in a request along with a track and a
 * locale. `Progress` collects the callback's fractions and is inspected once the blocking call has
 * returned. The tests need the `en-US` PocketSphinx model in its default place, apart from those
 * that point the module at another model folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "PellixBridge.h"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "speech/speech_models.hpp"
#include "spoken_audio.hpp"

namespace pellix_bridge::speech {
namespace {

using nlohmann::json;
using pellix_testing::ScopedEnvironment;
using pellix_testing::ScratchFolder;
using testing::append_silence;
using testing::append_spoken;

// Must be created on the thread that will make the transcription call, because `caller` is taken
// at construction. The mutex guards writes from the callback; the tests read the fields after the
// call is over.
struct Progress {
    std::mutex mutex;
    std::vector<double> fractions;
    bool from_caller_thread = false;
    std::thread::id caller = std::this_thread::get_id();
};

void on_progress(double fraction, void* context)
{
    auto& progress = *static_cast<Progress*>(context);
    const std::lock_guard lock(progress.mutex);
    progress.fractions.push_back(fraction);
    // Once set the flag stays set, so a single report on the calling thread is enough to fail
    // `expect_orderly_progress`.
    progress.from_caller_thread = progress.from_caller_thread || std::this_thread::get_id() == progress.caller;
}

// Takes ownership of `text` and frees it after parsing, so a reply may be passed in just once. A
// null reply is recorded as a failure and becomes a null JSON value. `EXPECT` is used because a
// fatal assertion cannot return from a function with a result.
json reply_of(char* text)
{
    EXPECT_NE(text, nullptr);
    if (text == nullptr)
        return json();
    json reply = json::parse(text);
    pellix_string_free(text);
    return reply;
}

json transcribe(const std::string& request, Progress& progress)
{
    return reply_of(pellix_transcribe(request.c_str(), &on_progress, &progress));
}

// Building the request as JSON and dumping it escapes whatever the path contains.
std::string request_for(const std::filesystem::path& movie, int track, const std::string& locale)
{
    return json{{"path", movie.string()}, {"audioTrack", track}, {"locale", locale}}.dump();
}

// A recording's movie with one mono AAC track holding `samples` (16 kHz).
void make_movie(const std::filesystem::path& movie, const std::vector<std::int16_t>& samples)
{
    // Written beside the movie, so a second call in the same folder replaces it.
    const std::filesystem::path raw = movie.parent_path() / "track.raw";
    pellix_testing::write_content(raw, std::string_view(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
    // Raw samples carry no header, so format, rate and channel count must be stated before `-i`.
    // An empty result means ffmpeg succeeded.
    const std::string failure = pellix_testing::run_ffmpeg(
        {"-f", "s16le", "-ar", "16000", "-ac", "1", "-i", raw.string(), "-c:a", "aac", "-b:a", "96k", movie.string()});
    ASSERT_EQ(failure, "");
}

// Sorted order, a first value of at least 0 and a last value of exactly 1 together keep the whole
// sequence within 0 to 1; equal neighbours are allowed. The emptiness check must come first, since
// `front` and `back` need an element.
void expect_orderly_progress(const Progress& progress)
{
    ASSERT_FALSE(progress.fractions.empty());
    EXPECT_TRUE(std::ranges::is_sorted(progress.fractions));
    EXPECT_GE(progress.fractions.front(), 0.0);
    EXPECT_EQ(progress.fractions.back(), 1.0);
    EXPECT_FALSE(progress.from_caller_thread);
}

std::vector<std::string> words_of(const json& reply)
{
    std::vector<std::string> words;
    // `at` throws on a missing key, so an error reply fails the test instead of looking like a
    // reply without words.
    for (const json& segment : reply.at("segments"))
        for (const json& word : segment.at("words"))
            words.push_back(word.at("text").get<std::string>());
    return words;
}

TEST(SpeechLocales, TheInstalledModelsAreAllThatIsSupported)
{
    // The whole reply is compared, so a machine with further models installed fails here.
    EXPECT_EQ(reply_of(pellix_speech_locales()), json::parse(R"({"supported":["en-US"],"installed":["en-US"]})"));

    ScratchFolder empty;
    ScopedEnvironment variable(model_root_variable, empty.path().string());
    EXPECT_EQ(reply_of(pellix_speech_locales()), json::parse(R"({"supported":[],"installed":[]})"));
    Progress progress;
    // `recording.mov` does not exist in this folder, yet the answer is about the locale: the
    // locale is settled before the movie is opened, and no progress is reported.
    EXPECT_EQ(transcribe(request_for(empty / "recording.mov", 0, "en-US"), progress),
        json::parse(R"({"error":"On-device transcription does not support en-US yet."})"));
    EXPECT_TRUE(progress.fractions.empty());
}

TEST(Transcribe, HelloWorldAfterTwoSecondsOfSilence)
{
    ScratchFolder folder;
    std::vector<std::int16_t> samples;
    append_silence(samples, 2.0);
    ASSERT_NO_FATAL_FAILURE(append_spoken(samples, "hello world", folder.path()));
    append_silence(samples, 1.0);
    ASSERT_NO_FATAL_FAILURE(make_movie(folder / "recording.mov", samples));

    Progress progress;
    // Asked for as `en_US`, answered as `en-US`: the reply names the installed model's locale, not
    // the request's spelling.
    const json reply = transcribe(request_for(folder / "recording.mov", 0, "en_US"), progress);
    ASSERT_FALSE(reply.contains("error")) << reply;
    EXPECT_EQ(reply.at("locale"), "en-US");
    const std::vector<std::string> words = words_of(reply);
    auto hello = std::ranges::find(words, "hello");
    ASSERT_NE(hello, words.end()) << reply;
    EXPECT_NE(std::find(hello, words.end(), "world"), words.end()) << reply;
    // Looks for leftovers of markers and pronunciation marks, such as `<sil>`, `[NOISE]`,
    // `++BREATH++` or `read(2)`.
    for (const std::string& word : words)
        EXPECT_TRUE(word.find_first_of("<[+(") == std::string::npos) << word;

    const json& first = reply.at("segments").at(0).at("words").at(0);
    // The speech follows 2.0 s of silence, so the times must count from the start of the movie.
    EXPECT_GE(first.at("start").get<double>(), 1.8);
    EXPECT_LE(first.at("start").get<double>(), 2.4);
    // Carried across segments, so the words must be in order over the whole reply, not just inside
    // their own segment.
    double last_start = 0;
    for (const json& segment : reply.at("segments")) {
        EXPECT_LE(segment.at("start").get<double>(), segment.at("end").get<double>());
        for (const json& word : segment.at("words")) {
            EXPECT_GE(word.at("start").get<double>(), last_start);
            last_start = word.at("start").get<double>();
        }
    }
    expect_orderly_progress(progress);
}

TEST(Transcribe, SpeechAtTheStartAndAfterALongPauseGivesTwoSegments)
{
    ScratchFolder folder;
    std::vector<std::int16_t> samples;
    ASSERT_NO_FATAL_FAILURE(append_spoken(samples, "good morning everyone", folder.path()));
    // Fills up to the 12 s mark whatever the sentence's length: after 1.5 s of speech it adds 10.5
    // s. The sentence has to be shorter than 12 s, or the count would turn negative.
    append_silence(samples, 12.0 - static_cast<double>(samples.size()) / 16000);
    ASSERT_NO_FATAL_FAILURE(append_spoken(samples, "see you tomorrow", folder.path()));
    append_silence(samples, 0.5);
    ASSERT_NO_FATAL_FAILURE(make_movie(folder / "recording.mov", samples));

    Progress progress;
    const json reply = transcribe(request_for(folder / "recording.mov", 0, "en-US"), progress);
    ASSERT_EQ(reply.at("segments").size(), 2u) << reply;
    const json& first = reply.at("segments").at(0);
    const json& second = reply.at("segments").at(1);
    EXPECT_LE(first.at("start").get<double>(), 0.5);
    EXPECT_LE(first.at("end").get<double>(), 3.0);
    // The second sentence was placed at 12 s, so a segment that lost the long pause would start
    // far too early.
    EXPECT_GE(second.at("start").get<double>(), 11.8);
    EXPECT_LE(second.at("start").get<double>(), 12.6);
    // Rebuilds the text from the words with single spaces, so text and word list cannot drift
    // apart.
    EXPECT_EQ(second.at("text"), [&] {
        std::string text;
        for (const json& word : second.at("words"))
            text += (text.empty() ? "" : " ") + word.at("text").get<std::string>();
        return text;
    }());
    expect_orderly_progress(progress);
    // One report once the first piece is decoded, one for the quiet read after it, then the rest.
    EXPECT_GE(progress.fractions.size(), 3u);
}

TEST(Transcribe, RequestsAnsweredWithoutProgress)
{
    ScratchFolder folder;
    std::vector<std::int16_t> samples;
    append_silence(samples, 1.0);
    ASSERT_NO_FATAL_FAILURE(make_movie(folder / "recording.mov", samples));
    const auto movie = folder / "recording.mov";
    // The reply for a supported locale with nothing to transcribe: it names the locale that was
    // matched, which is why `en` and `en-GB` expect `en-US` too.
    const json empty_english = json::parse(R"({"locale":"en-US","segments":[]})");
    const json invalid = json::parse(R"({"error":"invalid transcription request"})");

    // The movie has one track, number 0, so 5, -1 and 1 name no track and give an empty result,
    // not an error. An unsupported locale is an error. Requests without a locale, in the form of
    // an array, or with the track number as a string are invalid.
    const std::pair<std::string, json> cases[] = {
        {request_for(movie, 0, "fr-FR"), json::parse(R"({"error":"On-device transcription does not support fr-FR yet."})")},
        {request_for(movie, 5, "en-US"), empty_english},
        {request_for(movie, -1, "en-US"), empty_english},
        {request_for(movie, 1, "en"), empty_english},
        {request_for(movie, 1, "en-GB"), empty_english},
        {json{{"path", movie.string()}, {"audioTrack", 0}}.dump(), invalid},
        {json::array({movie.string(), 0, "en-US"}).dump(), invalid},
        {json{{"path", movie.string()}, {"audioTrack", "0"}, {"locale", "en-US"}}.dump(), invalid},
    };
    for (const auto& [request, expected] : cases) {
        // Fresh for each case, so a stray report is blamed on the request that caused it.
        Progress progress;
        EXPECT_EQ(transcribe(request, progress), expected) << request;
        EXPECT_TRUE(progress.fractions.empty()) << request;
    }
    Progress progress;
    // A null request gets the same reply as a malformed one.
    EXPECT_EQ(reply_of(pellix_transcribe(nullptr, &on_progress, &progress)), invalid);
    // The callback and its context may be null; the reply still comes.
    EXPECT_EQ(reply_of(pellix_transcribe(request_for(movie, 9, "en-US").c_str(), nullptr, nullptr)), empty_english);
}

TEST(Transcribe, AnAudioTrackWithoutSamplesHasNoSegments)
{
    // A fragmented movie declares its tracks up front, so one can hold an audio track with no
    // samples at all (a recording whose microphone never delivered).
    ScratchFolder folder;
    const auto movie = folder / "recording.mov";
    // `-frames:a 0` writes no audio while `empty_moov` still declares the track. The video
    // supplies 10 frames, one second at 10 a second, so the movie itself is not empty.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x64:r=10:d=1", "-f", "lavfi", "-i",
                  "anullsrc=r=16000:cl=mono", "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-c:a", "aac",
                  "-frames:a", "0", "-frames:v", "10", "-movflags", "frag_keyframe+empty_moov", movie.string()}),
        "");
    // Shows that the track is listed, so the empty result below comes from a track without samples
    // and not from a missing one.
    ASSERT_EQ(reply_of(pellix_audio_tracks(movie.c_str())).size(), 1u);
    Progress progress;
    EXPECT_EQ(transcribe(request_for(movie, 0, "en-US"), progress), json::parse(R"({"locale":"en-US","segments":[]})"));
    // Reports are optional here, but if there are some they must still end with 1.
    if (!progress.fractions.empty())
        expect_orderly_progress(progress);
}

TEST(Transcribe, FailuresAreErrorReplies)
{
    ScratchFolder folder;
    // Shared by the three requests below, so the final check covers them together: none of these
    // failures may report progress.
    Progress progress;
    const json missing = transcribe(request_for(folder / "missing.mov", 0, "en-US"), progress);
    ASSERT_TRUE(missing.contains("error")) << missing;
    EXPECT_FALSE(missing.at("error").get<std::string>().empty());

    // A folder in place of the movie is refused as the movie reader refuses it.
    std::filesystem::create_directories(folder / "folder.mov");
    EXPECT_TRUE(transcribe(request_for(folder / "folder.mov", 0, "en-US"), progress).contains("error"));

    // A model whose language model is damaged.
    const auto model = folder / "models" / "en-us";
    std::filesystem::create_directories(model / "en-us");
    // The acoustic model and dictionary are copied whole from the installed model, which leaves
    // the language model as the one bad part.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/pocketsphinx/model/en-us/en-us"))
        std::filesystem::copy_file(entry.path(), model / "en-us" / entry.path().filename());
    std::filesystem::copy_file("/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict", model / "cmudict-en-us.dict");
    // The file exists, so the folder is still listed as an `en-US` model and the request gets as
    // far as loading it.
    pellix_testing::write_content(model / "en-us.lm.bin", "damaged");
    ScopedEnvironment variable(model_root_variable, (folder / "models").string());
    // The movie is missing as well, yet the reply is about the model: the model is loaded before
    // the movie is opened.
    EXPECT_EQ(transcribe(request_for(folder / "missing.mov", 0, "en-US"), progress),
        json::parse(R"({"error":"could not load the speech model"})"));
    EXPECT_TRUE(progress.fractions.empty());
}

} // namespace
} // namespace pellix_bridge::speech
