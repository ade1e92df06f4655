/*
 * Cleans single recogniser tokens and joins timed words into a segment; the words are expected in
 * time order, as only the first and last set its bounds.
 */
#include "speech/recognized_speech.hpp"

#include <algorithm>

namespace pellix_bridge::speech {

std::optional<std::string> spoken_word(std::string_view token)
{
    if (token.empty() || token.front() == '<' || token.front() == '[' || token.front() == '+')
        return std::nullopt;
    // "word(2)": the dictionary's second pronunciation of "word".
    if (token.back() == ')') {
        const std::size_t open = token.rfind('(');
        // For "read(2)" the bracket is at 4 and the size is 7, so one character, "2", is taken.
        // "read(a)" and "(2)" fail the test below and stay whole.
        const std::string_view number = open == std::string_view::npos ? std::string_view() : token.substr(open + 1, token.size() - open - 2);
        if (open != std::string_view::npos && open > 0 && !number.empty()
            && std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }))
            token = token.substr(0, open);
    }
    return std::string(token);
}

std::optional<RecognizedSegment> segment_of(std::vector<RecognizedWord> words)
{
    if (words.empty())
        return std::nullopt;
    RecognizedSegment segment;
    segment.start = words.front().start;
    segment.end = words.back().end;
    for (const RecognizedWord& word : words) {
        if (!segment.text.empty())
            segment.text += ' ';
        segment.text += word.text;
    }
    // The words are moved only after the loop has read their text.
    segment.words = std::move(words);
    return segment;
}

} // namespace pellix_bridge::speech
