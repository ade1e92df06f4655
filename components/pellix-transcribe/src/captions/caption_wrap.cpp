#include "pellix_transcribe/captions/caption_wrap.hpp"

#include <optional>

#include "captions/character_count.hpp"

namespace pellix_transcribe::captions {
namespace {

constexpr std::size_t max_single_line_characters = 42;

// The byte offset of the blank whose character position lies nearest `middle`; the earlier of two
// equally near. None when the text holds no blank.
std::optional<std::size_t> blank_nearest(std::string_view text, std::size_t middle)
{
    std::optional<std::size_t> best;
    std::size_t best_distance = 0;
    std::size_t position = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!starts_character(text[at]))
            continue;
        if (text[at] == ' ') {
            std::size_t distance = position > middle ? position - middle : middle - position;
            if (!best || distance < best_distance) {
                best = at;
                best_distance = distance;
            }
        }
        ++position;
    }
    return best;
}

} // namespace

std::string wrap_caption_text(std::string_view text)
{
    std::size_t count = character_count(text);
    if (count <= max_single_line_characters || text.find('\n') != std::string_view::npos)
        return std::string(text);
    std::optional<std::size_t> blank = blank_nearest(text, count / 2);
    if (!blank)
        return std::string(text);
    std::string wrapped(text);
    wrapped[*blank] = '\n';
    return wrapped;
}

} // namespace pellix_transcribe::captions
