/*
 * Writes texts as numbered HTML paragraphs and reads the translated paragraphs back. Reading looks
 * for fixed markers instead of parsing HTML, which works because batch_document escapes each text:
 * a "</p>" inside one cannot end its paragraph. escape_html and unescape_html belong together, so
 * an entity added to the first must be known to the second. No state is kept between calls.
 */
#include "translation/html_batch.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

namespace pellix_bridge::translation {
namespace {

// Shared by the writer and the reader. The reader needs this exact spelling, so a paragraph with
// another attribute before its id is not found.
constexpr std::string_view paragraph_open = "<p id=\"";
constexpr std::string_view paragraph_close = "</p>";

using Entity = std::pair<std::string_view, std::string_view>;
// escape_html writes the apostrophe as "&#39;", which character_reference reads; "&apos;" is
// accepted as well.
constexpr std::array named_entities{
    Entity{"amp", "&"}, Entity{"lt", "<"}, Entity{"gt", ">"}, Entity{"quot", "\""}, Entity{"apos", "'"},
};

// An optional sign, then at least one digit, and nothing else; negative and too large numbers are
// no position either.
std::optional<std::size_t> position_of(std::string_view id, std::size_t count)
{
    bool negative = false;
    if (!id.empty() && (id.front() == '+' || id.front() == '-')) {
        negative = id.front() == '-';
        // The sign is taken off by hand because from_chars accepts no plus, nor a minus for an
        // unsigned type. Only one is removed, so "+-5" fails below.
        id.remove_prefix(1);
    }
    if (id.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    // from_chars stops at the first character that is no digit, so "12a" shows only in the end
    // pointer; a number beyond 64 bits shows in the error.
    if (error != std::errc() || end != id.data() + id.size())
        return std::nullopt;
    if (negative)
        return value == 0 ? std::optional<std::size_t>(0) : std::nullopt;
    if (value >= count)
        return std::nullopt;
    return static_cast<std::size_t>(value);
}

// Expects a code already checked by character_reference. The first byte carries the length mark
// and the top bits, each further byte six bits: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// "#39", "#x27": the character, when it is one a text may hold.
std::optional<char32_t> character_reference(std::string_view name)
{
    if (name.size() < 2 || name.front() != '#')
        return std::nullopt;
    name.remove_prefix(1);
    int base = 10;
    if (name.front() == 'x' || name.front() == 'X') {
        base = 16;
        name.remove_prefix(1);
    }
    std::uint32_t code = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), code, base);
    // "#x" has nothing left after its prefix and is refused here.
    if (name.empty() || error != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    // Zero, values beyond the Unicode range and surrogates are refused, so such a reference stays
    // in the text as written.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return static_cast<char32_t>(code);
}

// What the entity starting at `text[0] == '&'` stands for and its length; none for a plain "&".
std::optional<std::pair<std::string, std::size_t>> entity_at(std::string_view text)
{
    // The longest reference kept here, "&#x10FFFF;", is 10 characters.
    const std::size_t semicolon = text.substr(0, 12).find(';');
    if (semicolon == std::string_view::npos)
        return std::nullopt;
    // For "&amp;" the semicolon is at 4, the name is the three characters between, and the length
    // returned is 5.
    const std::string_view name = text.substr(1, semicolon - 1);
    for (const auto& [entity, character] : named_entities) {
        if (name == entity)
            return std::pair{std::string(character), semicolon + 1};
    }
    if (const std::optional<char32_t> code = character_reference(name)) {
        std::string character;
        append_utf8(character, *code);
        return std::pair{std::move(character), semicolon + 1};
    }
    return std::nullopt;
}

} // namespace

// Works in a single pass, so the "&" of an entity just written is not escaped again.
std::string escape_html(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Replaced characters go straight to the result and are not scanned again, so "&amp;lt;" gives
// "&lt;" and not "<".
std::string unescape_html(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    while (!text.empty()) {
        const std::size_t ampersand = text.find('&');
        plain += text.substr(0, ampersand);
        if (ampersand == std::string_view::npos)
            break;
        text.remove_prefix(ampersand);
        if (auto entity = entity_at(text)) {
            plain += entity->first;
            text.remove_prefix(entity->second);
            continue;
        }
        // Dropping just the "&" keeps the loop moving and lets the next one be tried: "&&lt;"
        // becomes "&<".
        plain += '&';
        text.remove_prefix(1);
    }
    return plain;
}

std::string batch_document(std::span<const std::string> texts)
{
    std::string document;
    // An empty text still gets its paragraph, so ids and positions stay in step.
    for (std::size_t position = 0; position < texts.size(); ++position) {
        document += paragraph_open;
        document += std::to_string(position);
        document += "\">";
        document += escape_html(texts[position]);
        document += paragraph_close;
        document += '\n';
    }
    return document;
}

std::vector<BatchAnswer> read_batch_answers(std::string_view output, std::size_t count)
{
    std::vector<BatchAnswer> answers;
    while (true) {
        const std::size_t open = output.find(paragraph_open);
        if (open == std::string_view::npos)
            break;
        output.remove_prefix(open + paragraph_open.size());
        const std::size_t id_end = output.find("\">");
        const std::size_t close = output.find(paragraph_close);
        // The opening marker is already removed, so the search goes on behind it and cannot find
        // the same one again.
        if (id_end == std::string_view::npos || close == std::string_view::npos || id_end > close)
            continue;
        const std::optional<std::size_t> position = position_of(output.substr(0, id_end), count);
        // For `0">Hola</p>` the id ends at 1 and the close is at 7, which gives four characters
        // from 3. The length cannot go below zero, as the two markers cannot overlap.
        const std::string_view content = output.substr(id_end + 2, close - id_end - 2);
        output.remove_prefix(close + paragraph_close.size());
        // Repeated ids are not merged; each gives an answer of its own.
        if (position)
            answers.push_back(BatchAnswer{*position, unescape_html(content)});
    }
    return answers;
}

} // namespace pellix_bridge::translation
