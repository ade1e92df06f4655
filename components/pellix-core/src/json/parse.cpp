#include "pellix_core/json/parse.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "excerpt.hpp"
#include "refusal.hpp"

namespace pellix_core::json {
namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Takes nlohmann's error for a document our reader refused.
class ErrorOnly {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(std::int64_t) { return true; }
    bool number_unsigned(std::uint64_t) { return true; }
    bool number_float(double, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(binary_t&) { return true; }
    bool key(std::string&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& error)
    {
        m_error = JsonError::syntax(readable(error.what()));
        // nlohmann counts the bytes read, the offending one included.
        m_error->place(position > 0 ? position - 1 : 0, JsonError::Extent::Byte);
        return false;
    }

    std::optional<JsonError> error() && { return std::move(m_error); }

private:
    // nlohmann prefixes each message with "[json.exception.parse_error.101] "; the rest reads
    // well, once what it quotes of the input is cut short.
    static std::string readable(std::string_view text)
    {
        if (text.starts_with('[')) {
            if (auto end = text.find("] "); end != std::string_view::npos)
                text.remove_prefix(end + 2);
        }
        return shortened_quote(text, "last read: '", "'; ", excerpt_of_end);
    }

    // Cuts the text quoted after `opening` (up to the last `closing`, or the end).
    static std::string shortened_quote(std::string_view text, std::string_view opening, std::string_view closing,
        std::string (*shorten)(std::string_view, std::size_t))
    {
        const auto start = text.find(opening);
        if (start == std::string_view::npos)
            return shortened_quote_of_overflow(text);
        const auto quoted = start + opening.size();
        auto end = text.rfind(closing);
        if (end == std::string_view::npos || end < quoted)
            end = text.size() - 1;
        return std::string(text.substr(0, quoted)) + shorten(text.substr(quoted, end - quoted), excerpt_characters) +
               std::string(text.substr(end));
    }

    // "number overflow parsing '1e400'"
    static std::string shortened_quote_of_overflow(std::string_view text)
    {
        constexpr std::string_view opening = "parsing '";
        const auto start = text.find(opening);
        if (start == std::string_view::npos || !text.ends_with('\''))
            return std::string(text);
        const auto quoted = start + opening.size();
        return std::string(text.substr(0, quoted)) + excerpt(text.substr(quoted, text.size() - 1 - quoted)) + "'";
    }

    std::optional<JsonError> m_error;
};

struct Position {
    std::size_t line;
    std::size_t column;
};

Position position_of(std::string_view text, std::size_t offset)
{
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    const std::size_t last_line_feed = before.rfind('\n');
    const std::size_t line_start = last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
    return {1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')), offset - line_start + 1};
}

} // namespace

JsonError too_deep_error(std::size_t at)
{
    return JsonError::syntax(fmt::format("nesting deeper than {} levels", max_depth)).place(at, JsonError::Extent::Byte);
}

// Worded as nlohmann words what it finds after a document.
JsonError trailing_error(std::string_view text, std::size_t at)
{
    const Position position = position_of(text, at);
    return JsonError::syntax(fmt::format("parse error at line {}, column {}: syntax error while parsing value - "
                                         "unexpected NUL byte; expected end of input",
                                 position.line, position.column))
        .place(at, JsonError::Extent::Byte);
}

// Our cursor refused the text; nlohmann's parser, run over it, says why in the words callers and
// users have always been shown. A refused document is rare enough that reading it twice costs nothing.
JsonError syntax_error_of(std::string_view text, std::size_t at)
{
    ErrorOnly handler;
    nlohmann::json::sax_parse(text.begin(), text.end(), &handler, nlohmann::json::input_format_t::json,
        /*strict=*/true, /*ignore_comments=*/false);
    if (auto error = std::move(handler).error())
        return std::move(*error);
    return JsonError::syntax("not a JSON document").place(at, JsonError::Extent::Byte);
}

namespace {

// The offset of the last byte of the value that begins at `start`, in text already read whole.
std::size_t end_of_value(std::string_view text, std::size_t start)
{
    std::size_t depth = 0;
    for (std::size_t at = start; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\')
                    ++at;
            }
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (depth == 0) {
            // A number or literal ends before the first byte that cannot be part of it.
            while (at + 1 < text.size() && !is_blank(text[at + 1]) && text[at + 1] != ',' && text[at + 1] != ']' &&
                   text[at + 1] != '}')
                ++at;
        }
        if (depth == 0)
            return std::min(at, text.size() - 1);
    }
    return text.empty() ? 0 : text.size() - 1;
}

// The closing quote of the key before the value that begins at `start`: only blanks and the colon lie between.
std::size_t end_of_key_before(std::string_view text, std::size_t start)
{
    std::size_t at = start;
    while (at > 0 && (is_blank(text[at - 1]) || text[at - 1] == ':'))
        --at;
    return at > 0 ? at - 1 : 0;
}

} // namespace

JsonResult<Node> parse(std::string_view text)
{
    TextCursor cursor(text);
    Node root;
    if (cursor.begin_document() && cursor.value(root) && cursor.end_document())
        return root;
    return std::unexpected(cursor.syntax_error());
}

JsonResult<Node> parse_value(std::string_view text)
{
    auto tree = parse(text);
    if (!tree)
        return tree;
    return std::move(*tree).value_form();
}

JsonError with_position(JsonError error, std::string_view text)
{
    const auto& spot = error.spot();
    if (!spot)
        return error;
    std::size_t offset = std::min<std::size_t>(spot->offset, text.size());
    if (offset < text.size()) {
        if (spot->extent == JsonError::Extent::ValueEnd)
            offset = end_of_value(text, offset);
        else if (spot->extent == JsonError::Extent::KeyEnd)
            offset = end_of_key_before(text, offset);
    }
    const Position position = position_of(text, offset);
    error.append_position(position.line, position.column);
    return error;
}

} // namespace pellix_core::json
