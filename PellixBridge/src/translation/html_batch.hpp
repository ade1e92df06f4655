#pragma once

// A batch of texts as one HTML document for Apertium's "html-noent" format, and its answers read
// back. Each text is a paragraph `<p id="i">` whose id is its zero-based position; Apertium keeps
// the ids, so answers are matched to texts by id, never by their order. The texts are escaped, so
// they are only ever data inside the document.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_bridge::translation {

// `<p id="0">escaped text</p>\n` for every text, in order.
std::string batch_document(std::span<const std::string> texts);

struct BatchAnswer {
    std::size_t position = 0;
    // Unescaped, otherwise as Apertium wrote it.
    std::string text;

    friend bool operator==(const BatchAnswer&, const BatchAnswer&) = default;
};

// The paragraphs of Apertium's output in the order they come, also across lines. A paragraph whose
// id is not a whole decimal number (an optional sign, then digits) or is not below `count` is
// skipped, as is an unclosed one.
std::vector<BatchAnswer> read_batch_answers(std::string_view output, std::size_t count);

std::string escape_html(std::string_view text);

// Named entities of the five escaped characters and decimal or hexadecimal character references;
// anything else, a lone "&" included, is kept as it is.
std::string unescape_html(std::string_view text);

} // namespace pellix_bridge::translation
