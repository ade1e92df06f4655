/*
 * Turns text into one Pango layout per line, measures the lines once and draws them with Cairo.
 * The text is first repaired to valid UTF-8 and stripped of control characters, then cut at
 * newlines. words_of finds the words both for colouring the highlight and for choosing a word by
 * progress, so the two agree on what a word is. The constructor has to measure all lines before it
 * can place one, because lines are centred and stacked within the finished block. draw and
 * add_path then just read the stored positions.
 */
#include "compositor/text/text_layout.hpp"

#include <algorithm>
#include <cmath>

#include <pango/pangocairo.h>

namespace pellix_bridge::compositor::text {
namespace {

// The Unicode White_Space characters.
bool is_white_space(gunichar c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Newline is kept because the TextLayout constructor splits the text on it. The second range is
// DEL and the C1 controls.
bool is_left_out(gunichar c)
{
    return c != '\n' && (c < 0x20 || (c >= 0x7f && c <= 0x9f));
}

// An invalid byte becomes the three bytes of U+FFFD, so offsets into the result can differ from
// offsets into a damaged input.
std::string valid_utf8(std::string_view text)
{
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

// Words of valid UTF-8 with their lengths in characters.
struct Word {
    ByteRange range;
    std::size_t characters = 0;
};

// Needs valid UTF-8, since g_utf8_next_char trusts the lead byte for the step. "ab  c" gives the
// range 0 to 2 with 2 characters and 4 to 5 with 1.
std::vector<Word> words_of(std::string_view text)
{
    std::vector<Word> words;
    std::optional<Word> current;
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        const auto offset = static_cast<std::size_t>(p - begin);
        if (is_white_space(c)) {
            if (current) {
                current->range.end = offset;
                words.push_back(*current);
                current.reset();
            }
            continue;
        }
        if (!current)
            current = Word{{offset, offset}, 0};
        ++current->characters;
    }
    // A word that runs to the end of the text has no white space after it to close it.
    if (current) {
        current->range.end = text.size();
        words.push_back(*current);
    }
    return words;
}

// Pango counts attribute positions in bytes, which is why words carry byte ranges. The alpha of
// the colour is not used. The caller hands the attribute to a list, which then owns it.
PangoAttribute* foreground(const Color& color, std::size_t begin, std::size_t end)
{
    const auto channel = [](double value) { return static_cast<guint16>(std::lround(value * 65535)); };
    PangoAttribute* attribute = pango_attr_foreground_new(channel(color.r), channel(color.g), channel(color.b));
    attribute->start_index = static_cast<guint>(begin);
    attribute->end_index = static_cast<guint>(end);
    return attribute;
}

PangoWeight pango_weight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::Medium:
        return PANGO_WEIGHT_MEDIUM;
    case FontWeight::SemiBold:
        return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::Bold:
        return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_MEDIUM;
}

void release_layout(void* layout)
{
    g_object_unref(layout);
}

} // namespace

std::vector<ByteRange> word_ranges(std::string_view text)
{
    std::vector<ByteRange> ranges;
    for (const Word& word : words_of(valid_utf8(text)))
        ranges.push_back(word.range);
    return ranges;
}

// "hi there" weighs 3 + 6 = 9: progress 0.3 gives 2.7, below 3, so word 0, and progress 0.5 gives
// 4.5, so word 1.
std::size_t highlighted_word_index(std::string_view text, double progress)
{
    const std::vector<Word> words = words_of(valid_utf8(text));
    if (words.empty())
        return 0;
    double total = 0;
    for (const Word& word : words)
        total += static_cast<double>(word.characters + 1);
    // std::clamp would let NaN through, so it is turned into 0 first.
    const double held = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    const double p = held * total;
    double reached = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        reached += static_cast<double>(words[i].characters + 1);
        if (p < reached)
            return i;
    }
    // Progress 1 makes p equal to the total, which no running sum exceeds, so it ends on the last
    // word.
    return words.size() - 1;
}

std::string drawable_text(std::string_view text)
{
    const std::string valid = valid_utf8(text);
    std::string kept;
    kept.reserve(valid.size());
    const char* end = valid.data() + valid.size();
    for (const char* p = valid.data(); p < end;) {
        const char* next = g_utf8_next_char(p);
        if (!is_left_out(g_utf8_get_char(p)))
            kept.append(p, next);
        p = next;
    }
    return kept;
}

TextLayout::TextLayout(const FontSet& fonts, std::string_view text, std::optional<std::size_t> highlight,
    double size, FontWeight weight)
{
    const std::string drawn = drawable_text(text);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, fonts.family().c_str());
    pango_font_description_set_weight(font, pango_weight(weight));
    // Absolute sizes are in Pango units, so size 20 is passed as 20 × PANGO_SCALE. A negative size
    // counts as zero.
    pango_font_description_set_absolute_size(font, std::max(size, 0.0) * PANGO_SCALE);

    // Runs on across lines and is not reset, so the highlight index refers to the whole text.
    std::size_t counter = 0;
    std::size_t line_start = 0;
    while (true) {
        // Without a further newline find returns npos, which min turns into the end of the text.
        // Empty text still gives one empty line, and a trailing newline adds an empty last one.
        const std::size_t line_end = std::min(drawn.find('\n', line_start), drawn.size());
        const std::string_view line(drawn.data() + line_start, line_end - line_start);
        Line set{{pango_layout_new(fonts.context()), release_layout}, 0, 0, 0, 0, 0, 0};
        pango_layout_set_font_description(set.layout.get(), font);
        pango_layout_set_text(set.layout.get(), line.data(), static_cast<int>(line.size()));
        PangoAttrList* attributes = pango_attr_list_new();
        // White goes in first: where attributes overlap the later one wins, so the highlight must
        // be inserted after it.
        pango_attr_list_insert(attributes, foreground({1, 1, 1, 1}, 0, line.size()));
        for (const Word& word : words_of(line)) {
            if (highlight && *highlight == counter)
                pango_attr_list_insert(attributes, foreground(highlight_color, word.range.begin, word.range.end));
            ++counter;
        }
        pango_layout_set_attributes(set.layout.get(), attributes);
        pango_attr_list_unref(attributes);
        PangoRectangle logical{};
        pango_layout_get_pixel_extents(set.layout.get(), nullptr, &logical);
        set.width = logical.width;
        set.height = logical.height;
        set.logical_x = logical.x;
        set.logical_y = logical.y;
        m_lines.push_back(std::move(set));
        if (line_end == drawn.size())
            break;
        line_start = line_end + 1;
    }
    // Layouts copy the font description, so it can go once the last line is set.
    pango_font_description_free(font);

    // Line j's bottom is 1.25·size·(n − j − 1) above the block's bottom.
    const double pitch = 1.25 * std::max(size, 0.0);
    const auto n = static_cast<double>(m_lines.size());
    for (std::size_t j = 0; j < m_lines.size(); ++j) {
        m_width = std::max(m_width, m_lines[j].width);
        m_height = std::max(m_height, pitch * (n - static_cast<double>(j) - 1) + m_lines[j].height);
    }
    for (std::size_t j = 0; j < m_lines.size(); ++j) {
        Line& line = m_lines[j];
        line.left = (m_width - line.width) / 2;
        line.top = m_height - pitch * (n - static_cast<double>(j) - 1) - line.height;
    }
}

void TextLayout::draw(cairo_t* context, double x, double y) const
{
    for (const Line& line : m_lines) {
        // Pango places the layout's origin at the current point. Taking off the logical offset
        // puts the corner of the line's box there instead.
        cairo_move_to(context, x + line.left - line.logical_x, y + line.top - line.logical_y);
        pango_cairo_show_layout(context, line.layout.get());
    }
}

// Uses the same position as draw, and the two must change together or the outline would shift
// against the text. It adds to the path without filling it.
void TextLayout::add_path(cairo_t* context, double x, double y) const
{
    for (const Line& line : m_lines) {
        cairo_move_to(context, x + line.left - line.logical_x, y + line.top - line.logical_y);
        pango_cairo_layout_path(context, line.layout.get());
    }
}

} // namespace pellix_bridge::compositor::text
