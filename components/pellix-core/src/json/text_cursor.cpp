/*
 * Reads JSON text in one forward pass, either into a Node tree or piece by piece for callers that
 * decode straight into their own types. begin_document first counts the members of the containers
 * ahead, and each container opened later takes its size from that list by a running index, so
 * arrays can be reserved in one go. Reading functions return false after recording the first stop,
 * and syntax_error later turns that stop into an error. A caller's own refusal is kept by settle,
 * and failure() decides which of the two errors is reported.
 */
#include "pellix_core/json/text_cursor.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "pellix_core/json/parse.hpp"

#include "refusal.hpp"

namespace pellix_core::json {
namespace {

// The cursor accepts exactly what nlohmann's strict parser accepts; only the texts of its errors
// come from nlohmann (see refusal.hpp).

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

// Expects a code point that is no surrogate, which escape() has made sure of. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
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
    // C0 and C1 could begin only overlong forms of ASCII, and bytes from 80 to BF are
    // continuations, so none of them is a valid lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte carries the extra limits: below A0 after E0 the form would be overlong,
        // and above 9F after ED it would encode a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Below 90 after F0 the form is overlong; above 8F after F4 it passes U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Must come before the bytes after the lead are read, since a sequence may be cut off by the
    // end of the text.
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

// Bytes a string may hold as they are: neither quote, backslash, control character nor the start
// of a multi-byte sequence, which each need a closer look.
constexpr auto plain_string_bytes = [] {
    std::array<bool, 256> plain{};
    // Bytes of 0x80 and above stay false, so string() hands them to utf8_sequence.
    for (int byte = 0x20; byte < 0x80; ++byte)
        plain[static_cast<std::size_t>(byte)] = byte != '"' && byte != '\\';
    return plain;
}();

bool is_plain(char c)
{
    // A plain char may be signed, so without the cast a byte of 0x80 or more would become an index
    // far outside the table.
    return plain_string_bytes[static_cast<unsigned char>(c)];
}

// Strings are scanned eight bytes at a time while none needs a closer look.
constexpr std::uint64_t every_byte = 0x0101010101010101u;
constexpr std::uint64_t high_bits = 0x8080808080808080u;

std::uint64_t eight_bytes(const char* at)
{
    std::uint64_t word = 0;
    // memcpy allows any alignment. Byte order does not matter, since the tests ask whether any
    // byte matches and not which one.
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Whether any byte of `word` is below `limit` (at most 0x80).
constexpr bool any_below(std::uint64_t word, unsigned limit)
{
    // A byte below the limit borrows and sets its top bit: 0x1F - 0x20 gives 0xFF. Masking with
    // ~word discards bytes whose top bit was set already. A borrow can reach the next byte only
    // from one that is itself below the limit, so the answer for the whole word stays right.
    return ((word - every_byte * limit) & ~word & high_bits) != 0;
}

constexpr bool any_equal(std::uint64_t word, unsigned char byte)
{
    // The exclusive or turns each matching byte into zero, the one value below 1.
    return any_below(word ^ (every_byte * byte), 1);
}

bool all_plain(std::uint64_t word)
{
    return (word & high_bits) == 0 && !any_below(word, 0x20) && !any_equal(word, '"') && !any_equal(word, '\\');
}

// What the counting pass below tells apart.
enum class ByteClass : std::uint8_t { Other, Blank, Quote, Open, Close, Comma };

constexpr auto byte_classes = [] {
    std::array<ByteClass, 256> classes{};
    // The colon counts as blank because it neither begins a value nor separates members.
    for (char blank : {' ', '\t', '\n', '\r', ':'})
        classes[static_cast<unsigned char>(blank)] = ByteClass::Blank;
    classes['"'] = ByteClass::Quote;
    classes['['] = ByteClass::Open;
    classes['{'] = ByteClass::Open;
    classes[']'] = ByteClass::Close;
    classes['}'] = ByteClass::Close;
    classes[','] = ByteClass::Comma;
    return classes;
}();

ByteClass class_of(char c)
{
    return byte_classes[static_cast<unsigned char>(c)];
}

// The offset of the quote that ends the string whose text begins at `at`, or the text's size.
std::size_t end_of_string(std::string_view text, std::size_t at)
{
    while (at < text.size()) {
        while (text.size() - at >= 8) {
            const std::uint64_t word = eight_bytes(text.data() + at);
            if (any_equal(word, '"') || any_equal(word, '\\'))
                break;
            at += 8;
        }
        for (; at < text.size(); ++at) {
            if (text[at] == '"')
                return at;
            if (text[at] == '\\')
                break;
        }
        // Steps over the backslash and the character it escapes, so an escaped quote does not end
        // the string. This may pass the end of the text, which the loop condition catches.
        if (at < text.size())
            at += 2;
    }
    return text.size();
}

// strtod in the C locale, whatever locale the process runs in (GTK sets the user's).
double c_locale_strtod(const std::string& digits)
{
    // Created once, on the first call, and kept for the life of the process.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(digits.c_str(), nullptr, c_locale);
}

// The number of values (or members) of each array and object of the first value in `text`, in
// the order they open, counted in one quick pass that trusts the text to be JSON. The cursor
// takes them only as sizes to reserve, so text that is not JSON costs at worst a poor guess.
// Counting stops below the deepest level the cursor accepts.
ContainerSizes count_container_sizes(std::string_view text)
{
    // For [1,[2,3],{}] the sizes are 3, 2 and 0: the outer array is listed first because it opens
    // first, although it closes last.
    ContainerSizes sizes;
    // For each open container: its index, and how many values have begun in it.
    struct Open {
        std::size_t index;
        std::uint32_t values;
        bool begun;
    };
    std::vector<Open> open;
    open.reserve(max_depth + 1);
    auto value_begins = [&] {
        // The first value sets the count to 1 and each comma adds one, so later values must not
        // count again. An empty container sees neither and stays at 0. In an object the first
        // key's quote plays the part of the first value.
        if (!open.empty() && !open.back().begun) {
            open.back().begun = true;
            open.back().values = 1;
        }
    };
    auto close = [&] {
        sizes.set(open.back().index, open.back().values);
        open.pop_back();
    };
    auto count = [&] {
        for (std::size_t at = 0; at < text.size(); ++at) {
            switch (class_of(text[at])) {
            case ByteClass::Quote:
                value_begins();
                // Jumps to the closing quote, so brackets and commas inside a string are not
                // counted.
                at = end_of_string(text, at + 1);
                if (open.empty())
                    return;
                break;
            case ByteClass::Open:
                value_begins();
                // At most max_depth + 1 containers are ever open, which is what was reserved
                // above.
                if (open.size() > max_depth)
                    return;
                open.push_back({sizes.open(), 0, false});
                break;
            case ByteClass::Close:
                if (open.empty())
                    return;
                close();
                if (open.empty())
                    return;
                break;
            case ByteClass::Comma:
                if (!open.empty())
                    ++open.back().values;
                break;
            case ByteClass::Blank:
                break;
            case ByteClass::Other:
                if (open.empty())
                    return;
                value_begins();
                // Takes the rest of a number or literal in one step.
                while (at + 1 < text.size() && class_of(text[at + 1]) == ByteClass::Other)
                    ++at;
                break;
            }
        }
    };
    count();
    // The count can end with containers still open, in cut-off or too deeply nested text; they get
    // the number seen so far.
    while (!open.empty())
        close();
    sizes.finish();
    return sizes;
}

} // namespace

TextCursor::TextCursor(std::string_view text)
    : m_text(text)
    , m_at(text.data())
    , m_end(text.data() + text.size())
{
}

bool TextCursor::stop(Stop why)
{
    // Only the first stop is kept, with its place, so callers passing the failure upwards cannot
    // overwrite it. The false result lets them write `return stop(...)`.
    if (!m_stopped) {
        m_stopped = true;
        m_stop = why;
        m_stopped_at = m_at;
    }
    return false;
}

bool TextCursor::begin_document()
{
    // A UTF-8 byte order mark, EF BB BF, may precede the document; an incomplete one is a syntax
    // error at its first byte.
    if (m_at != m_end && static_cast<unsigned char>(*m_at) == 0xEF) {
        if (m_end - m_at < 3 || static_cast<unsigned char>(m_at[1]) != 0xBB ||
            static_cast<unsigned char>(m_at[2]) != 0xBF)
            return stop(Stop::Syntax);
        m_at += 3;
    }
    // Must run before the first container is opened, and m_container must restart with it, since
    // the sizes are looked up by order of opening.
    m_sizes = count_container_sizes(std::string_view(m_at, static_cast<std::size_t>(m_end - m_at)));
    m_container = 0;
    return true;
}

bool TextCursor::end_document()
{
    skip_blanks();
    if (m_at == m_end)
        return true;
    // nlohmann's lexer takes a NUL for the end of its input; here it is what follows the
    // document, like any other byte.
    return stop(*m_at == '\0' ? Stop::Trailing : Stop::Syntax);
}

char TextCursor::peek()
{
    skip_blanks();
    // A NUL byte in the text and the end of the text look the same to the caller.
    return m_at == m_end ? '\0' : *m_at;
}

void TextCursor::rewind(Mark mark)
{
    // The three go back together: with the container index left ahead, the containers read again
    // would get the sizes of later ones.
    m_at = mark.at;
    m_depth = mark.depth;
    m_container = mark.container;
}

ReadOutcome TextCursor::settle(JsonResult<void> outcome)
{
    if (outcome)
        return ReadOutcome::Read;
    // Asked before the error is moved out. An error that knows its place is final; one without a
    // spot gives Redo. Either way it is kept in m_refused for failure().
    const bool placed = outcome.error().spot().has_value();
    m_refused = std::move(outcome).error();
    return placed ? ReadOutcome::Failed : ReadOutcome::Redo;
}

JsonError TextCursor::syntax_error() const
{
    // If nothing has stopped the cursor, the error is placed where it stands now.
    const auto at = static_cast<std::size_t>((m_stopped ? m_stopped_at : m_at) - m_text.data());
    switch (m_stop) {
    case Stop::TooDeep:
        return too_deep_error(at);
    case Stop::Trailing:
        return trailing_error(m_text, at);
    case Stop::Syntax:
        break;
    }
    return syntax_error_of(m_text, at);
}

JsonError TextCursor::failure() &&
{
    // A syntax stop outranks a refused value, and it also serves when no refusal was recorded.
    if (m_stopped || !m_refused)
        return with_position(syntax_error(), m_text);
    // The value's error stands only if the whole text is JSON: the part after it is still unread.
    TextCursor whole(m_text);
    // A fresh cursor walks the text from its first byte without building a tree, so a syntax error
    // further on is reported instead of the refused value.
    if (!(whole.begin_document() && whole.skip() && whole.end_document()))
        return with_position(whole.syntax_error(), m_text);
    return with_position(std::move(*m_refused), m_text);
}

bool TextCursor::value(Node& out)
{
    return value(out, m_depth);
}

bool TextCursor::skip()
{
    return skip(m_depth);
}

ReadOutcome TextCursor::scalar(Node& out)
{
    const char next = peek();
    // Nothing but blanks has been consumed here, so the caller can still read the string or
    // container another way.
    if (next == '"' || next == '[' || next == '{')
        return ReadOutcome::Redo;
    return value(out, m_depth) ? ReadOutcome::Read : ReadOutcome::Failed;
}

ReadOutcome TextCursor::text(std::string_view& out)
{
    if (peek() != '"')
        return ReadOutcome::Redo;
    return string(out) ? ReadOutcome::Read : ReadOutcome::Failed;
}

std::size_t TextCursor::size_of_next_container()
{
    // Every path that opens a container must call this exactly once, even if it ignores the size,
    // or all later containers would get a neighbour's size.
    return m_sizes.at(m_container++);
}

std::size_t ContainerSizes::open()
{
    // The zero holds the container's place in opening order until set() fills it in at the close.
    m_small.push_back(0);
    return m_small.size() - 1;
}

void ContainerSizes::set(std::size_t index, std::uint32_t size)
{
    // Most containers then cost a single byte. The value `large` is a marker saying that the real
    // size is in m_large.
    if (size < large) {
        m_small[index] = static_cast<std::uint8_t>(size);
        return;
    }
    m_small[index] = large;
    m_large.emplace_back(index, size);
}

void ContainerSizes::finish()
{
    // Sizes are set as containers close, inner before outer, so the large ones arrive out of index
    // order, and at() needs them sorted for its binary search.
    std::sort(m_large.begin(), m_large.end());
}

std::size_t ContainerSizes::at(std::size_t index) const
{
    // A container the counting pass did not reach gets 0, which merely means that nothing is
    // reserved.
    if (index >= m_small.size())
        return 0;
    if (m_small[index] < large)
        return m_small[index];
    auto found = std::lower_bound(
        m_large.begin(), m_large.end(), index, [](const auto& entry, std::size_t wanted) { return entry.first < wanted; });
    return found != m_large.end() && found->first == index ? found->second : 0;
}

bool TextCursor::open(std::size_t depth)
{
    // `depth` is the number of containers around this one, so exactly max_depth levels are
    // accepted. The check precedes the step over the bracket, so the error points at the bracket
    // itself.
    if (depth >= max_depth)
        return stop(Stop::TooDeep);
    ++m_at;
    skip_blanks();
    return true;
}

bool TextCursor::begin_array(bool& empty, std::size_t& size)
{
    if (!open(m_depth))
        return false;
    size = size_of_next_container();
    // An empty array is consumed whole and leaves m_depth alone, so the caller must not go on to
    // next_element, which would lower the depth once too often.
    empty = m_at != m_end && *m_at == ']';
    if (empty)
        ++m_at;
    else
        ++m_depth;
    return true;
}

bool TextCursor::next_element(bool& more)
{
    skip_blanks();
    if (m_at == m_end)
        return stop(Stop::Syntax);
    if (*m_at == ']') {
        ++m_at;
        --m_depth;
        more = false;
        return true;
    }
    if (*m_at != ',')
        return stop(Stop::Syntax);
    // A comma promises another element. In [1,] the next read meets the bracket and refuses it, so
    // trailing commas need no check here.
    ++m_at;
    more = true;
    return true;
}

bool TextCursor::begin_object(bool& empty)
{
    if (!open(m_depth))
        return false;
    // The size goes unused, but the call keeps the container index in step.
    size_of_next_container();
    empty = m_at != m_end && *m_at == '}';
    if (empty)
        ++m_at;
    else
        ++m_depth;
    return true;
}

bool TextCursor::key(std::string_view& out)
{
    skip_blanks();
    if (m_at == m_end || *m_at != '"')
        return stop(Stop::Syntax);
    // The name may be a view into m_unescaped, so it must be used or copied before another string
    // is read.
    if (!string(out))
        return false;
    skip_blanks();
    if (m_at == m_end || *m_at != ':')
        return stop(Stop::Syntax);
    ++m_at;
    return true;
}

bool TextCursor::next_member(bool& more)
{
    skip_blanks();
    if (m_at == m_end)
        return stop(Stop::Syntax);
    if (*m_at == '}') {
        ++m_at;
        --m_depth;
        more = false;
        return true;
    }
    if (*m_at != ',')
        return stop(Stop::Syntax);
    // As with arrays, a trailing comma is caught by the next read: key() insists on a quote.
    ++m_at;
    more = true;
    return true;
}

bool TextCursor::value(Node& out, std::size_t depth)
{
    skip_blanks();
    if (m_at == m_end)
        return stop(Stop::Syntax);
    // Taken after the blanks, so it is the offset of the value's first byte, from which
    // with_position can later find the value's end or its key.
    const auto offset = static_cast<std::uint64_t>(m_at - m_text.data());
    bool read = false;
    switch (*m_at) {
    case '{':
        read = object(out, depth);
        break;
    case '[':
        read = array(out, depth);
        break;
    case '"': {
        std::string_view text;
        read = string(text);
        if (read)
            out = Node(text);
        break;
    }
    case 't':
        // The comma expression assigns the node only if the word matched, then yields true.
        read = literal("true") && (out = Node(true), true);
        break;
    case 'f':
        read = literal("false") && (out = Node(false), true);
        break;
    case 'n':
        read = literal("null") && (out = Node(), true);
        break;
    default:
        // Any other byte lands here too; number() refuses whatever does not begin with a minus or
        // a digit.
        read = number(out);
        break;
    }
    // Set last, because the branches above replace the whole node.
    if (read)
        out.set_source_offset(offset);
    return read;
}

// The same walk as `value`, keeping nothing but the count of containers opened.
bool TextCursor::skip(std::size_t depth)
{
    skip_blanks();
    if (m_at == m_end)
        return stop(Stop::Syntax);
    switch (*m_at) {
    case '{': {
        if (!open(depth))
            return false;
        size_of_next_container();
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        while (true) {
            std::string_view name;
            // The name is dropped, but reading it still checks its escapes and its UTF-8.
            if (!key(name) || !skip(depth + 1))
                return false;
            skip_blanks();
            if (m_at == m_end)
                return stop(Stop::Syntax);
            if (*m_at == '}')
                break;
            if (*m_at != ',')
                return stop(Stop::Syntax);
            ++m_at;
        }
        ++m_at;
        return true;
    }
    case '[': {
        if (!open(depth))
            return false;
        size_of_next_container();
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        while (true) {
            if (!skip(depth + 1))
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
        return true;
    }
    case '"': {
        std::string_view text;
        return string(text);
    }
    default: {
        // Only literals and numbers get this far, so value() cannot recurse into a container and
        // build a tree.
        Node scalar;
        return value(scalar, depth);
    }
    }
}

bool TextCursor::literal(std::string_view word)
{
    // The length is compared first, so the view cannot reach past the end. On a mismatch the
    // cursor stays at the word's first byte.
    if (static_cast<std::size_t>(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
        return stop(Stop::Syntax);
    m_at += word.size();
    return true;
}

bool TextCursor::array(Node& out, std::size_t depth)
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
        // The new element is filled in place. Nested containers build their own vectors, so the
        // reference stays valid while value() runs.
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

bool TextCursor::object(Node& out, std::size_t depth)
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
        std::string_view name;
        if (!key(name))
            return false;
        Node::Member& member = members.emplace_back();
        // Copied before the value is read, since an escaped string in the value would overwrite
        // the buffer the name may point into.
        member.first = name;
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
    }
    ++m_at;
    out = Node(std::move(members));
    return true;
}

// At the opening quote. A string without escapes is viewed where it stands in the text.
bool TextCursor::string(std::string_view& out)
{
    ++m_at;
    const char* const start = m_at;
    // `run` marks the start of the bytes not yet copied to m_unescaped. For a, backslash, n, b,
    // the first run adds "a", escape() adds the line feed, and the run restarted at "b" is added
    // after the loop.
    const char* run = m_at;
    bool unescaped = false;
    while (true) {
        while (m_end - m_at >= 8 && all_plain(eight_bytes(m_at)))
            m_at += 8;
        while (m_at != m_end && is_plain(*m_at))
            ++m_at;
        if (m_at == m_end)
            return stop(Stop::Syntax);
        const auto byte = static_cast<unsigned char>(*m_at);
        if (byte == '"')
            break;
        if (byte == '\\') {
            if (!unescaped) {
                // The buffer is shared by all strings of this cursor, so it is emptied at a
                // string's first escape; strings without escapes leave it untouched.
                m_unescaped.clear();
                unescaped = true;
            }
            m_unescaped.append(run, m_at);
            if (!escape(m_unescaped))
                return false;
            run = m_at;
            continue;
        }
        // Control characters must be written as escapes. With quote and backslash handled above,
        // what remains is a byte of 0x80 or more.
        if (byte < 0x20)
            return stop(Stop::Syntax);
        const std::size_t length = utf8_sequence(
            reinterpret_cast<const unsigned char*>(m_at), reinterpret_cast<const unsigned char*>(m_end));
        if (length == 0)
            return stop(Stop::Syntax);
        m_at += length;
    }
    if (unescaped) {
        m_unescaped.append(run, m_at);
        // This view lasts until the next string with an escape is read; the other kind lasts as
        // long as the text itself.
        out = m_unescaped;
    } else {
        out = std::string_view(start, static_cast<std::size_t>(m_at - start));
    }
    ++m_at;
    return true;
}

std::optional<std::uint32_t> TextCursor::four_hex_digits()
{
    // On failure the cursor does not move; on success it is past the four digits. 00e9 gives 14 *
    // 16 + 9 = 233.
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
bool TextCursor::escape(std::string& out)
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
    // A low surrogate is valid only as the second half of a pair, so one that comes first is
    // refused.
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
    // Each half carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    append_utf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
    return true;
}

bool TextCursor::digits()
{
    // At least one digit is required, which refuses "1." and "1e".
    if (m_at == m_end || !is_digit(*m_at))
        return stop(Stop::Syntax);
    while (m_at != m_end && is_digit(*m_at))
        ++m_at;
    return true;
}

// Integers that fit 64 bits are integers; larger ones, and anything with a fraction or an
// exponent, are doubles. A double that overflows is refused.
bool TextCursor::number(Node& out)
{
    const char* start = m_at;
    if (*m_at == '-')
        ++m_at;
    if (m_at == m_end || !is_digit(*m_at))
        return stop(Stop::Syntax);
    // A leading zero stands alone. In 01 the 1 is left unread, and the caller refuses it as
    // neither a comma, a closing bracket nor the end.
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
    // An integer too large for 64 bits is no error: integer() returns false without touching
    // `out`, and the same digits are read as a double.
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

// Up to 19 digits always fit 64 bits; longer runs are left to from_chars, which sees overflow.
bool TextCursor::integer(const char* start, Node& out)
{
    const bool negative = *start == '-';
    const char* first = negative ? start + 1 : start;
    const auto length = static_cast<std::size_t>(m_at - first);
    if (length <= 19) {
        std::uint64_t whole = 0;
        for (const char* at = first; at != m_at; ++at)
            whole = whole * 10 + static_cast<std::uint64_t>(*at - '0');
        if (!negative) {
            out = Node::integer(whole);
            return true;
        }
        // The magnitude may reach 2^63, one more than the largest positive value. Subtracting in
        // unsigned arithmetic gives the right bits even for that lowest number, where negating a
        // signed value would overflow. -0 comes out as the integer 0.
        if (whole <= std::uint64_t{1} << 63) {
            out = Node::integer(static_cast<std::int64_t>(0 - whole));
            return true;
        }
        return false;
    }
    // number() allows no leading zeros, so twenty digits or more are at least 10^19 and below the
    // signed range when negated.
    if (negative)
        return false;
    std::uint64_t whole = 0;
    auto [end, error] = std::from_chars(start, m_at, whole);
    // 18446744073709551615 still fits; one more overflows and falls back to a double.
    if (error != std::errc() || end != m_at)
        return false;
    out = Node::integer(whole);
    return true;
}

} // namespace pellix_core::json
