/*
 * Parses a track line with a small reader for the usual shape, one object or array of plain
 * values, and falls back on the general JSON parser for the rest. The small reader walks the text
 * once and gives up at the first thing it does not handle, such as nesting, escapes or non-ASCII
 * text. Giving up is therefore no verdict on the line; read_track_line then parses it again from
 * its start.
 */
#include "pellix_render/tracks/flat_line.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "pellix_core/json/parse.hpp"

namespace pellix_render::tracks {
namespace {

using pellix_core::json::Node;

// A forward-only reader over one line. A failed step does not put the position back, so a reader
// is good for a single call of document().
class FlatReader {
public:
    explicit FlatReader(std::string_view line)
        : m_at(line.data())
        , m_end(line.data() + line.size())
    {
    }

    // Only an object or array may be the root, and only blanks may follow it; a line with two
    // values side by side is refused.
    std::optional<Node> document()
    {
        skip_blanks();
        std::optional<Node> root;
        if (m_at != m_end && *m_at == '{')
            root = object();
        else if (m_at != m_end && *m_at == '[')
            root = array();
        if (!root)
            return std::nullopt;
        skip_blanks();
        if (m_at != m_end)
            return std::nullopt;
        return root;
    }

private:
    static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    void skip_blanks()
    {
        while (m_at != m_end && is_blank(*m_at))
            ++m_at;
    }

    // Skips blanks first, and steps past the character only when it matches, so a failed take
    // leaves it for the next test.
    bool take(char c)
    {
        skip_blanks();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool peek(char c)
    {
        skip_blanks();
        return m_at != m_end && *m_at == c;
    }

    // The caller has already seen the opening brace, so it is stepped over untested. Repeated keys
    // are all kept, in the order written.
    std::optional<Node> object()
    {
        ++m_at;
        Node::Object members;
        members.reserve(6);
        // Emptiness is settled before the loop, so after a comma another member is required and
        // {"t":1,} is refused.
        if (take('}'))
            return Node(std::move(members));
        do {
            skip_blanks();
            auto key = plain_string();
            if (!key || !take(':'))
                return std::nullopt;
            auto value = scalar();
            if (!value)
                return std::nullopt;
            // The key is a view into the line, so it is copied for the node to outlive the text.
            members.emplace_back(std::string(*key), std::move(*value));
        } while (take(','));
        if (!take('}'))
            return std::nullopt;
        return Node(std::move(members));
    }

    std::optional<Node> array()
    {
        ++m_at;
        Node::Array elements;
        elements.reserve(5);
        if (take(']'))
            return Node(std::move(elements));
        do {
            auto value = scalar();
            if (!value)
                return std::nullopt;
            elements.push_back(std::move(*value));
        } while (take(','));
        if (!take(']'))
            return std::nullopt;
        return Node(std::move(elements));
    }

    // An opening brace or bracket falls to number(), which refuses it; that is how nested values
    // reach the general parser.
    std::optional<Node> scalar()
    {
        skip_blanks();
        if (m_at == m_end)
            return std::nullopt;
        switch (*m_at) {
        case '"': {
            auto text = plain_string();
            if (!text)
                return std::nullopt;
            return Node(*text);
        }
        case 't':
            return literal("true", Node(true));
        case 'f':
            return literal("false", Node(false));
        case 'n':
            return literal("null", Node());
        default:
            return number();
        }
    }

    // Does not look at what follows the word: in [truex] the literal matches, then the array finds
    // neither a comma nor a bracket and fails.
    std::optional<Node> literal(std::string_view word, Node value)
    {
        // substr stops at the end of the line, so a cut-off word such as "tru" simply compares
        // unequal.
        if (std::string_view(m_at, static_cast<std::size_t>(m_end - m_at)).substr(0, word.size()) != word)
            return std::nullopt;
        m_at += word.size();
        return value;
    }

    // A string of printable ASCII without escapes.
    std::optional<std::string_view> plain_string()
    {
        if (m_at == m_end || *m_at != '"')
            return std::nullopt;
        const char* start = ++m_at;
        for (; m_at != m_end; ++m_at) {
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte == '"')
                break;
            // Refusing escapes and bytes from 0x80 up lets the result be a plain slice of the
            // line, with no decoding or UTF-8 check.
            if (byte < 0x20 || byte >= 0x80 || byte == '\\')
                return std::nullopt;
        }
        if (m_at == m_end)
            return std::nullopt;
        // The length is taken up to the closing quote, and the position then moves past it.
        return std::string_view(start, static_cast<std::size_t>(m_at++ - start));
    }

    bool digits()
    {
        if (m_at == m_end || !is_digit(*m_at))
            return false;
        while (m_at != m_end && is_digit(*m_at))
            ++m_at;
        return true;
    }

    // The JSON number grammar; integers within 64 bits are integers, the rest doubles, as the
    // general reader has them. A double out of range is left to it.
    std::optional<Node> number()
    {
        // The grammar is walked before from_chars converts anything, because from_chars alone also
        // takes forms JSON forbids, such as "1." or "inf".
        const char* start = m_at;
        if (*m_at == '-')
            ++m_at;
        if (m_at == m_end || !is_digit(*m_at))
            return std::nullopt;
        // Nothing may follow a leading zero but a fraction or exponent: in 01 the 1 is left over,
        // and the caller refuses it.
        if (*m_at == '0')
            ++m_at;
        else
            digits();
        bool integral = true;
        if (m_at != m_end && *m_at == '.') {
            integral = false;
            ++m_at;
            if (!digits())
                return std::nullopt;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            integral = false;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return std::nullopt;
        }
        // 18446744073709551615 still fits the unsigned type; one more fails the conversion and
        // goes on to the double below.
        if (integral) {
            if (*start == '-') {
                std::int64_t negative = 0;
                if (auto [end, error] = std::from_chars(start, m_at, negative); error == std::errc() && end == m_at)
                    return Node::integer(negative);
            } else {
                std::uint64_t whole = 0;
                if (auto [end, error] = std::from_chars(start, m_at, whole); error == std::errc() && end == m_at)
                    return Node::integer(whole);
            }
        }
        double real = 0;
        auto [end, error] = std::from_chars(start, m_at, real);
        // The end must match the grammar's end, so the whole number was converted. A value such as
        // 1e999 is out of range and refused here.
        if (error != std::errc() || end != m_at || !std::isfinite(real))
            return std::nullopt;
        return Node::floating(real);
    }

    // Each read is preceded by a test against m_end, since a string_view need not end in a null
    // character.
    const char* m_at;
    const char* m_end;
};

} // namespace

std::optional<Node> read_flat_line(std::string_view line)
{
    return FlatReader(line).document();
}

// Trying the flat reader first spares ordinary lines the general parser; an unusual or broken line
// pays for both.
std::optional<Node> read_track_line(std::string_view line)
{
    if (auto flat = read_flat_line(line))
        return flat;
    auto tree = pellix_core::json::parse(line);
    if (!tree)
        return std::nullopt;
    return std::move(*tree);
}

} // namespace pellix_render::tracks
