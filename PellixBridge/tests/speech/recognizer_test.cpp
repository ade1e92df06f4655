/*
 * Runs real speech through the chunker and the installed PocketSphinx model, first with one
 * recogniser and then with several decoders at once. Synthesised sentences are appended to a
 * sample buffer, cut into pieces by `pieces_of`, and decoded; times in the results count from the
 * start of that buffer. The checks allow for decoding that varies slightly, so they look for key
 * words and time bounds instead of exact transcripts.
 */
#include "speech/recognizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "spoken_audio.hpp"
#include "speech/parallel_decoding.hpp"

namespace pellix_bridge::speech {
namespace {

using pellix_testing::ScratchFolder;
using testing::append_silence;
using testing::append_spoken;

// A missing model fails the test here, and the empty `SpeechModel` returned then avoids calling
// `front()` on an empty vector.
SpeechModel installed_model()
{
    std::vector<SpeechModel> models = installed_models(default_model_root);
    EXPECT_FALSE(models.empty()) << "pocketsphinx-en-us is not installed";
    return models.empty() ? SpeechModel{} : models.front();
}

// Feeds the whole buffer in one block. `finish` has to follow, since speech may still be open when
// the samples run out.
std::vector<SpeechChunk> pieces_of(const std::vector<std::int16_t>& samples)
{
    SpeechChunker chunker;
    std::vector<SpeechChunk> pieces;
    chunker.feed(samples, pieces);
    chunker.finish(pieces);
    return pieces;
}

std::vector<std::string> words_of(const RecognizedSegment& segment)
{
    std::vector<std::string> words;
    for (const RecognizedWord& word : segment.words)
        words.push_back(word.text);
    return words;
}

TEST(Recognizer, WordsOfAPieceLieWhereTheyWereSaid)
{
    ScratchFolder folder;
    std::vector<std::int16_t> samples;
    append_silence(samples, 2.0);
    // A fatal assertion inside a helper leaves just that helper, so this wrapper is what stops the
    // test when synthesis fails.
    ASSERT_NO_FATAL_FAILURE(append_spoken(samples, "hello world", folder.path()));
    append_silence(samples, 1.0);

    auto recognizer = Recognizer::load(installed_model());
    ASSERT_TRUE(recognizer) << recognizer.error().display();
    const std::vector<SpeechChunk> pieces = pieces_of(samples);
    ASSERT_EQ(pieces.size(), 1u);
    auto segment = recognizer->recognize(pieces.front());
    // Two layers are checked: the outer one holds an error if decoding failed, the inner one is
    // empty if the piece held no words.
    ASSERT_TRUE(segment) << segment.error().display();
    ASSERT_TRUE(*segment);

    const std::vector<std::string> words = words_of(**segment);
    auto hello = std::ranges::find(words, "hello");
    ASSERT_NE(hello, words.end()) << (*segment)->text;
    // The search starts at "hello", so "world" must come after it.
    EXPECT_NE(std::find(hello, words.end(), "world"), words.end()) << (*segment)->text;
    const RecognizedWord& first = (*segment)->words.front();
    // The speech was appended after 2.0 s of silence. The first word must start near there on the
    // buffer's timeline; a time counted from the piece's own start would fall below 1.8.
    EXPECT_GE(first.start, 1.8);
    EXPECT_LE(first.start, 2.4);
    for (const RecognizedWord& word : (*segment)->words) {
        EXPECT_LT(word.start, word.end) << word.text;
        EXPECT_FALSE(word.text.starts_with("<") || word.text.ends_with(")")) << word.text;
    }
    EXPECT_EQ((*segment)->start, first.start);
    EXPECT_EQ((*segment)->end, (*segment)->words.back().end);
}

TEST(Recognizer, AModelThatDoesNotLoadIsAnError)
{
    ScratchFolder folder;
    SpeechModel model = installed_model();
    // Just this copy of the model is altered; its acoustic model and dictionary stay those of the
    // installed one, so the empty language model is what makes loading fail.
    model.language_model = folder / "empty.lm.bin";
    pellix_testing::write_content(model.language_model, "");
    auto recognizer = Recognizer::load(model);
    ASSERT_FALSE(recognizer);
    EXPECT_EQ(recognizer.error().message(), "could not load the speech model");
}

TEST(ParallelDecoding, PiecesComeBackInTheOrderTheyWereHandedIn)
{
    ScratchFolder folder;
    std::vector<std::int16_t> samples;
    const char* sentences[] = {
        "hello world",
        "this is a test of the recording",
        "the weather is nice today",
        "please open the window",
        "we are going home now",
        "thank you very much",
        "good morning everyone",
        "see you tomorrow",
    };
    for (const char* sentence : sentences) {
        ASSERT_NO_FATAL_FAILURE(append_spoken(samples, sentence, folder.path()));
        // 0.8 s is well over the 300 ms pause at which the chunker cuts, so eight sentences give
        // eight pieces.
        append_silence(samples, 0.8);
    }
    const std::vector<SpeechChunk> pieces = pieces_of(samples);
    ASSERT_EQ(pieces.size(), std::size(sentences));

    auto first = Recognizer::load(installed_model());
    ASSERT_TRUE(first);
    // The loaded recogniser is moved in, so `first` must not be used after this.
    ParallelDecoding decoding(installed_model(), std::move(*first), 3);
    std::vector<DecodedPiece> decoded;
    for (const SpeechChunk& piece : pieces) {
        ASSERT_TRUE(decoding.submit(piece));
        // Finished pieces are collected while others are still being submitted, and `finish`
        // delivers the remainder. Joining these batches as they arrive must already give the
        // submission order, as nothing is sorted afterwards.
        auto ready = decoding.take_ready();
        ASSERT_TRUE(ready);
        std::ranges::move(*ready, std::back_inserter(decoded));
    }
    auto rest = decoding.finish();
    ASSERT_TRUE(rest);
    std::ranges::move(*rest, std::back_inserter(decoded));
    EXPECT_TRUE(decoding.idle());
    EXPECT_GT(decoding.decoders_started(), 1u) << "a long backlog should have brought in more decoders";

    // A decoder's last utterance nudges its next one (a word time by a frame, now and then a
    // word), so which decoder took a piece shows; where each piece's words lie does not.
    ASSERT_EQ(decoded.size(), pieces.size());
    std::size_t with_words = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // End positions differ from piece to piece, so matching them index by index proves the
        // order without relying on the recognised text.
        EXPECT_EQ(decoded[i].end_sample, pieces[i].end_sample()) << i;
        // A piece without words still takes its place in the results; the count below tolerates
        // one such piece out of eight.
        if (!decoded[i].segment)
            continue;
        ++with_words;
        EXPECT_GE(decoded[i].segment->start, static_cast<double>(pieces[i].first_sample) / speech_sample_rate) << i;
        EXPECT_LE(decoded[i].segment->end, static_cast<double>(pieces[i].end_sample()) / speech_sample_rate + 0.011) << i;
    }
    EXPECT_GE(with_words, pieces.size() - 1);
    ASSERT_TRUE(decoded.front().segment);
    const std::vector<std::string> first_words = words_of(*decoded.front().segment);
    EXPECT_NE(std::ranges::find(first_words, "hello"), first_words.end());
}

} // namespace
} // namespace pellix_bridge::speech
