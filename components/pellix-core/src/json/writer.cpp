#include "pellix_core/json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "pellix_core/json/number_format.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_core::json {
namespace {

// What a byte of text becomes inside quotes: 0 for itself, 'u' for \u00XX, else the letter after '\'.
constexpr auto escapes = [] {
    std::array<char, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte)
        table[byte] = 'u';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

} // namespace

void TextWriter::null()
{
    before_value();
    m_out.append("null");
}

void TextWriter::boolean(bool value)
{
    before_value();
    m_out.append(value ? "true" : "false");
}

void TextWriter::integer(std::uint64_t value)
{
    before_value();
    char digits[24];
    m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void TextWriter::integer(std::int64_t value)
{
    before_value();
    char digits[24];
    m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void TextWriter::floating(double value) { write_float(value); }
void TextWriter::floating(float value) { write_float(value); }

template <class Float>
void TextWriter::write_float(Float value)
{
    if (!std::isfinite(value))
        return null();
    before_value();
    char text[max_float_text];
    m_out.append(text, format_float(value, text));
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
    m_out.append(m_layout == Layout::Pretty ? ": " : ":");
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
    return std::move(m_out);
}

void TextWriter::before_value()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (m_open.empty())
        return;
    if (m_open.back())
        m_out.push_back(',');
    m_open.back() = true;
    new_line();
}

void TextWriter::open(char bracket)
{
    before_value();
    m_out.push_back(bracket);
    m_open.push_back(false);
}

void TextWriter::close(char bracket)
{
    bool had_elements = m_open.back();
    m_open.pop_back();
    if (had_elements)
        new_line();
    m_out.push_back(bracket);
}

void TextWriter::new_line()
{
    if (m_layout != Layout::Pretty)
        return;
    m_out.push_back('\n');
    m_out.append(2 * m_open.size(), ' ');
}

void TextWriter::quoted(std::string_view text)
{
    if (!is_valid_utf8(text))
        return fail(JsonError::write("text is not valid UTF-8"));
    m_out.push_back('"');
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char escape = escapes[static_cast<unsigned char>(text[at])];
        if (escape == 0)
            continue;
        m_out.append(text.data() + run, at - run);
        run = at + 1;
        m_out.push_back('\\');
        if (escape != 'u') {
            m_out.push_back(escape);
            continue;
        }
        constexpr char hex[] = "0123456789abcdef";
        unsigned char byte = static_cast<unsigned char>(text[at]);
        char code[] = {'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
        m_out.append(code, sizeof code);
    }
    m_out.append(text.data() + run, text.size() - run);
    m_out.push_back('"');
}

JsonResult<std::string> to_text(const Node& node, Layout layout)
{
    TextWriter writer(layout);
    write_node(writer, node);
    return std::move(writer).finish();
}

} // namespace pellix_core::json
