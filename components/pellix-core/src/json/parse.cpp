#include "pellix_core/json/parse.hpp"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "excerpt.hpp"

namespace pellix_core::json {
namespace {

// Documents are read by a reader of our own, which accepts exactly what nlohmann's strict parser
// accepts and builds the tree as it goes. Only when a document is refused is nlohmann's parser run
// over it, for its error text: those texts are what callers and users have always been shown, and
// a refused document is rare enough that reading it twice costs nothing.

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, std::uint32_t code_point)
{
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

// The length of the well-formed UTF-8 sequence at `at` (a byte of 0x80 or more), or 0.
std::size_t utf8_sequence(const unsigned char* at, const unsigned char* end)
{
    const unsigned char lead = *at;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - at) < length)
        return 0;
    if (at[1] < low || at[1] > high)
        return 0;
    for (std::size_t next = 2; next < length; ++next) {
        if (at[next] < 0x80 || at[next] > 0xBF)
            return 0;
    }
    return length;
}

// strtod in the C locale, whatever locale the process runs in (GTK sets the user's).
double c_locale_strtod(const std::string& digits)
{
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(digits.c_str(), nullptr, c_locale);
}

// The number of values (or members) of each array and object, in the order they open, counted in
// one quick pass that trusts the text to be JSON. The reader takes them only as sizes to reserve,
// so text that is not JSON costs at worst a poor guess. Counting stops below the deepest level
// the reader accepts.
std::vector<std::uint32_t> container_sizes(std::string_view text)
{
    std::vector<std::uint32_t> sizes;
    // For each open container: its index in `sizes`, and whether a value has begun in it.
    struct Open {
        std::size_t index;
        bool begun;
    };
    std::vector<Open> open;
    open.reserve(max_depth + 1);
    auto value_begins = [&] {
        if (!open.empty() && !open.back().begun) {
            open.back().begun = true;
            sizes[open.back().index] = 1;
        }
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        switch (text[at]) {
        case '"':
            value_begins();
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\')
                    ++at;
            }
            break;
        case '[':
        case '{':
            value_begins();
            if (open.size() > max_depth)
                return sizes;
            open.push_back({sizes.size(), false});
            sizes.push_back(0);
            break;
        case ']':
        case '}':
            if (open.empty())
                return sizes;
            open.pop_back();
            break;
        case ',':
            if (!open.empty())
                ++sizes[open.back().index];
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case ':':
            break;
        default:
            value_begins();
            break;
        }
    }
    return sizes;
}

enum class Stop { Syntax, TooDeep, Trailing };

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_begin(text.data())
        , m_at(text.data())
        , m_end(text.data() + text.size())
        , m_sizes(container_sizes(text))
    {
    }

    // The document's tree, or nothing when it was refused (see `stop`).
    std::optional<Node> document()
    {
        if (!skip_byte_order_mark())
            return std::nullopt;
        Node root;
        if (!value(root, 0))
            return std::nullopt;
        skip_blanks();
        if (m_at != m_end) {
            // nlohmann's lexer takes a NUL for the end of its input; here it is what follows the
            // document, like any other byte.
            stop(*m_at == '\0' ? Stop::Trailing : Stop::Syntax);
            return std::nullopt;
        }
        return root;
    }

    Stop stopped_by() const { return m_stop; }
    std::size_t stopped_at() const { return static_cast<std::size_t>(m_stopped_at - m_begin); }

private:
    bool stop(Stop why)
    {
        m_stop = why;
        m_stopped_at = m_at;
        return false;
    }

    bool skip_byte_order_mark()
    {
        if (m_at == m_end || static_cast<unsigned char>(*m_at) != 0xEF)
            return true;
        if (m_end - m_at < 3 || static_cast<unsigned char>(m_at[1]) != 0xBB || static_cast<unsigned char>(m_at[2]) != 0xBF)
            return stop(Stop::Syntax);
        m_at += 3;
        return true;
    }

    void skip_blanks()
    {
        while (m_at != m_end && is_blank(*m_at))
            ++m_at;
    }

    bool value(Node& out, std::size_t depth)
    {
        skip_blanks();
        if (m_at == m_end)
            return stop(Stop::Syntax);
        const auto offset = static_cast<std::uint64_t>(m_at - m_begin);
        bool read = false;
        switch (*m_at) {
        case '{':
            read = object(out, depth);
            break;
        case '[':
            read = array(out, depth);
            break;
        case '"': {
            std::string text;
            read = string(text);
            if (read)
                out = Node(std::move(text));
            break;
        }
        case 't':
            read = literal("true") && (out = Node(true), true);
            break;
        case 'f':
            read = literal("false") && (out = Node(false), true);
            break;
        case 'n':
            read = literal("null") && (out = Node(), true);
            break;
        default:
            read = number(out);
            break;
        }
        if (read)
            out.set_source_offset(offset);
        return read;
    }

    bool literal(std::string_view word)
    {
        if (static_cast<std::size_t>(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            return stop(Stop::Syntax);
        m_at += word.size();
        return true;
    }

    bool open(std::size_t depth)
    {
        if (depth >= max_depth)
            return stop(Stop::TooDeep);
        ++m_at;
        skip_blanks();
        return true;
    }

    // How many values the container opened next holds, as counted beforehand; a guess only, so
    // that each container is built in a vector of its exact size with no copy and no slack.
    std::size_t size_of_next_container()
    {
        return m_container < m_sizes.size() ? m_sizes[m_container++] : 0;
    }

    bool array(Node& out, std::size_t depth)
    {
        if (!open(depth))
            return false;
        Node::Array elements;
        elements.reserve(size_of_next_container());
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            out = Node(std::move(elements));
            return true;
        }
        while (true) {
            if (!value(elements.emplace_back(), depth + 1))
                return false;
            skip_blanks();
            if (m_at == m_end)
                return stop(Stop::Syntax);
            if (*m_at == ']')
                break;
            if (*m_at != ',')
                return stop(Stop::Syntax);
            ++m_at;
        }
        ++m_at;
        out = Node(std::move(elements));
        return true;
    }

    bool object(Node& out, std::size_t depth)
    {
        if (!open(depth))
            return false;
        Node::Object members;
        members.reserve(size_of_next_container());
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            out = Node(std::move(members));
            return true;
        }
        while (true) {
            if (m_at == m_end || *m_at != '"')
                return stop(Stop::Syntax);
            Node::Member& member = members.emplace_back();
            if (!string(member.first))
                return false;
            skip_blanks();
            if (m_at == m_end || *m_at != ':')
                return stop(Stop::Syntax);
            ++m_at;
            if (!value(member.second, depth + 1))
                return false;
            skip_blanks();
            if (m_at == m_end)
                return stop(Stop::Syntax);
            if (*m_at == '}')
                break;
            if (*m_at != ',')
                return stop(Stop::Syntax);
            ++m_at;
            skip_blanks();
        }
        ++m_at;
        out = Node(std::move(members));
        return true;
    }

    // At the opening quote.
    bool string(std::string& out)
    {
        ++m_at;
        const char* run = m_at;
        while (true) {
            if (m_at == m_end)
                return stop(Stop::Syntax);
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte == '"')
                break;
            if (byte == '\\') {
                out.append(run, m_at);
                if (!escape(out))
                    return false;
                run = m_at;
                continue;
            }
            if (byte < 0x20)
                return stop(Stop::Syntax);
            if (byte < 0x80) {
                ++m_at;
                continue;
            }
            const std::size_t length = utf8_sequence(
                reinterpret_cast<const unsigned char*>(m_at), reinterpret_cast<const unsigned char*>(m_end));
            if (length == 0)
                return stop(Stop::Syntax);
            m_at += length;
        }
        out.append(run, m_at);
        ++m_at;
        return true;
    }

    std::optional<std::uint32_t> four_hex_digits()
    {
        if (m_end - m_at < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int at = 0; at < 4; ++at) {
            const int digit = hex_value(m_at[at]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        m_at += 4;
        return value;
    }

    // At the backslash.
    bool escape(std::string& out)
    {
        ++m_at;
        if (m_at == m_end)
            return stop(Stop::Syntax);
        const char kind = *m_at++;
        switch (kind) {
        case '"':
        case '\\':
        case '/':
            out.push_back(kind);
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return stop(Stop::Syntax);
        }
        const auto unit = four_hex_digits();
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF))
            return stop(Stop::Syntax);
        if (*unit < 0xD800 || *unit > 0xDBFF) {
            append_utf8(out, *unit);
            return true;
        }
        // A high surrogate must be followed by an escaped low one.
        if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
            return stop(Stop::Syntax);
        m_at += 2;
        const auto low = four_hex_digits();
        if (!low || *low < 0xDC00 || *low > 0xDFFF)
            return stop(Stop::Syntax);
        append_utf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        return true;
    }

    bool digits()
    {
        if (m_at == m_end || !is_digit(*m_at))
            return stop(Stop::Syntax);
        while (m_at != m_end && is_digit(*m_at))
            ++m_at;
        return true;
    }

    // Integers that fit 64 bits are integers; larger ones, and anything with a fraction or an
    // exponent, are doubles. A double that overflows is refused.
    bool number(Node& out)
    {
        const char* start = m_at;
        if (*m_at == '-')
            ++m_at;
        if (m_at == m_end || !is_digit(*m_at))
            return stop(Stop::Syntax);
        if (*m_at == '0')
            ++m_at;
        else if (!digits())
            return false;
        bool integral = true;
        if (m_at != m_end && *m_at == '.') {
            integral = false;
            ++m_at;
            if (!digits())
                return false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            integral = false;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        if (integral && integer(start, out))
            return true;
        double real = 0;
        auto [end, error] = std::from_chars(start, m_at, real);
        // Out of range is an overflow or an underflow; strtod tells which, as nlohmann reads it.
        if (error == std::errc::result_out_of_range)
            real = c_locale_strtod(std::string(start, m_at));
        else if (error != std::errc() || end != m_at)
            return stop(Stop::Syntax);
        if (!std::isfinite(real))
            return stop(Stop::Syntax);
        out = Node::floating(real);
        return true;
    }

    bool integer(const char* start, Node& out)
    {
        if (*start == '-') {
            std::int64_t negative = 0;
            auto [end, error] = std::from_chars(start, m_at, negative);
            if (error != std::errc() || end != m_at)
                return false;
            out = Node::integer(negative);
            return true;
        }
        std::uint64_t whole = 0;
        auto [end, error] = std::from_chars(start, m_at, whole);
        if (error != std::errc() || end != m_at)
            return false;
        out = Node::integer(whole);
        return true;
    }

    const char* m_begin;
    const char* m_at;
    const char* m_end;
    Stop m_stop = Stop::Syntax;
    const char* m_stopped_at = nullptr;
    // The size of each container in the order they open (see container_sizes).
    std::vector<std::uint32_t> m_sizes;
    std::size_t m_container = 0;
};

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

JsonError refusal(std::string_view text, const Reader& reader)
{
    const auto at = reader.stopped_at();
    switch (reader.stopped_by()) {
    case Stop::TooDeep:
        return JsonError::syntax(fmt::format("nesting deeper than {} levels", max_depth))
            .place(at, JsonError::Extent::Byte);
    case Stop::Trailing: {
        // Worded as nlohmann words what it finds after a document.
        const Position position = position_of(text, at);
        return JsonError::syntax(fmt::format("parse error at line {}, column {}: syntax error while parsing value - "
                                             "unexpected NUL byte; expected end of input",
                                     position.line, position.column))
            .place(at, JsonError::Extent::Byte);
    }
    case Stop::Syntax:
        break;
    }
    ErrorOnly handler;
    nlohmann::json::sax_parse(text.begin(), text.end(), &handler, nlohmann::json::input_format_t::json,
        /*strict=*/true, /*ignore_comments=*/false);
    if (auto error = std::move(handler).error())
        return std::move(*error);
    return JsonError::syntax("not a JSON document").place(at, JsonError::Extent::Byte);
}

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
    Reader reader(text);
    if (auto root = reader.document())
        return std::move(*root);
    return std::unexpected(refusal(text, reader));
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
