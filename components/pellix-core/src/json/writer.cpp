#include "pellix_core/json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "pellix_core/json/number_format.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_core::json {
namespace {

// What a byte of text becomes inside quotes: 0 for itself, 'u' for \u00XX, else the letter after
// '\'; bytes from 0x80 are marked 'x', the start of text that must be checked as UTF-8.
constexpr auto escapes = [] {
    std::array<char, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte)
        table[byte] = 'u';
    for (int byte = 0x80; byte < 0x100; ++byte)
        table[byte] = 'x';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

// A streaming writer hands its text on once this much has gathered.
constexpr std::size_t piece_size = 64 * 1024;

} // namespace

TextWriter::TextWriter(TextOutput& output, Layout layout)
    : m_layout(layout)
    , m_output(&output)
{
    m_text.resize(piece_size);
}

void TextWriter::null()
{
    before_value();
    append("null");
}

void TextWriter::boolean(bool value)
{
    before_value();
    append(value ? "true" : "false");
}

void TextWriter::integer(std::uint64_t value)
{
    before_value();
    char* at = room(24);
    commit(std::to_chars(at, at + 24, value).ptr);
}

void TextWriter::integer(std::int64_t value)
{
    before_value();
    char* at = room(24);
    commit(std::to_chars(at, at + 24, value).ptr);
}

void TextWriter::floating(double value) { write_float(value); }
void TextWriter::floating(float value) { write_float(value); }

template <class Float>
void TextWriter::write_float(Float value)
{
    if (!std::isfinite(value))
        return null();
    before_value();
    commit(format_float(value, room(max_float_text)));
}

void TextWriter::string(std::string_view text)
{
    before_value();
    quoted(text);
}

void TextWriter::begin_array()
{
    open('[');
}
void TextWriter::end_array()
{
    close(']');
}
void TextWriter::begin_object()
{
    open('{');
}
void TextWriter::end_object()
{
    close('}');
}

void TextWriter::key(std::string_view name)
{
    before_value();
    quoted(name);
    append(m_layout == Layout::Pretty ? ": " : ":");
    m_after_key = true;
}

void TextWriter::fail(JsonError error)
{
    if (!m_error)
        m_error = std::move(error);
}

JsonResult<std::string> TextWriter::finish() &&
{
    if (m_error)
        return std::unexpected(std::move(*m_error));
    m_text.resize(m_used);
    return std::move(m_text);
}

JsonResult<void> TextWriter::finish_output() &&
{
    flush();
    if (m_error)
        return std::unexpected(std::move(*m_error));
    return {};
}

void TextWriter::before_value()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (m_depth == 0)
        return;
    if (m_has_element)
        put(',');
    m_has_element = true;
    new_line();
}

void TextWriter::open(char bracket)
{
    before_value();
    put(bracket);
    ++m_depth;
    m_has_element = false;
}

void TextWriter::close(char bracket)
{
    --m_depth;
    if (m_has_element)
        new_line();
    put(bracket);
    // The container just closed is an element of the one around it.
    m_has_element = true;
    // A streaming writer hands text on between values, each piece a whole number of them.
    if (m_output && m_used >= piece_size / 2)
        flush();
}

void TextWriter::new_line()
{
    if (m_layout != Layout::Pretty)
        return;
    char* at = room(1 + 2 * m_depth);
    *at = '\n';
    std::memset(at + 1, ' ', 2 * m_depth);
    commit(at + 1 + 2 * m_depth);
}

void TextWriter::quoted(std::string_view text)
{
    // Most text is plain ASCII that needs no escape; it is found and copied a run at a time, and
    // only text from the first byte above 0x7F on is checked as UTF-8.
    std::size_t at = 0;
    while (at < text.size() && escapes[static_cast<unsigned char>(text[at])] == 0)
        ++at;
    const bool checked = at < text.size() && escapes[static_cast<unsigned char>(text[at])] == 'x';
    if (checked && !is_valid_utf8(text.substr(at)))
        return fail(JsonError::write("text is not valid UTF-8"));
    put('"');
    append(text.substr(0, at));
    if (at < text.size())
        escaped(text.substr(at), checked);
    put('"');
}

// The rest of a text from its first byte that is not plain ASCII; `checked` tells that it was
// checked as UTF-8 already.
void TextWriter::escaped(std::string_view text, bool checked)
{
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char escape = escapes[static_cast<unsigned char>(text[at])];
        if (escape == 0)
            continue;
        if (escape == 'x') {
            // Checked once, from the first such byte to the end.
            if (!checked && !is_valid_utf8(text.substr(at)))
                return fail(JsonError::write("text is not valid UTF-8"));
            checked = true;
            continue;
        }
        append(text.substr(run, at - run));
        run = at + 1;
        if (escape != 'u') {
            const char pair[] = {'\\', escape};
            append({pair, 2});
            continue;
        }
        constexpr char hex[] = "0123456789abcdef";
        unsigned char byte = static_cast<unsigned char>(text[at]);
        const char code[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
        append({code, sizeof code});
    }
    append(text.substr(run));
}

void TextWriter::append(std::string_view text)
{
    if (m_output && text.size() > piece_size) {
        flush();
        if (!m_error && !m_output->write(text))
            fail(JsonError::write("the text could not be written"));
        return;
    }
    std::memcpy(room(text.size()), text.data(), text.size());
    m_used += text.size();
}

void TextWriter::make_room(std::size_t size)
{
    if (m_output) {
        flush();
        if (m_text.size() >= size)
            return;
    }
    // The new bytes are written before they are read (only the first m_used ever are), so they
    // are not filled first: for a text of megabytes that fill touched every page twice.
    m_text.resize_and_overwrite(std::max({2 * m_text.size(), m_used + size, std::size_t{256}}),
        [](char*, std::size_t grown) { return grown; });
}

void TextWriter::flush()
{
    if (!m_output)
        return;
    if (!m_error && m_used > 0 && !m_output->write({m_text.data(), m_used}))
        fail(JsonError::write("the text could not be written"));
    m_used = 0;
}

bool FileOutput::write(std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), m_file) == text.size();
}

JsonResult<std::string> to_text(const Node& node, Layout layout)
{
    TextWriter writer(layout);
    write_node(writer, node);
    return std::move(writer).finish();
}

} // namespace pellix_core::json
