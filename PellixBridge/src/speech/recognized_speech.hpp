#pragma once

// What the recogniser made of one piece of audio, on the movie's timeline, and the rules that turn
// its word tokens into the words of a transcript.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_bridge::speech {

struct RecognizedWord {
    double start = 0; // seconds
    double end = 0;
    std::string text;

    friend bool operator==(const RecognizedWord&, const RecognizedWord&) = default;
};

struct RecognizedSegment {
    double start = 0;
    double end = 0;
    std::string text;
    std::vector<RecognizedWord> words;

    friend bool operator==(const RecognizedSegment&, const RecognizedSegment&) = default;
};

// The spoken word a recogniser token stands for: none for the markers of silence, breath and noise
// ("<s>", "<sil>", "[NOISE]", "+BREATH+"), the word without its alternative-pronunciation mark
// otherwise ("read(2)" is "read").
std::optional<std::string> spoken_word(std::string_view token);

// The segment of a piece's words (already filtered, in order): from the first word's start to the
// last one's end, the words joined by spaces; none without words.
std::optional<RecognizedSegment> segment_of(std::vector<RecognizedWord> words);

} // namespace pellix_bridge::speech
