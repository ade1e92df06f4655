#pragma once

#include <string>
#include <string_view>

namespace pellix_transcribe::captions {

// A caption line of more than 42 characters (Unicode scalar values) split in two at the blank
// nearest its middle, the earlier of two equally near; the blank is dropped and either line may
// still exceed 42. Unchanged: 42 characters or fewer, a text already holding a line feed, a text
// without a blank.
std::string wrap_caption_text(std::string_view text);

} // namespace pellix_transcribe::captions
