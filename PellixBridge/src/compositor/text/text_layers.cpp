/*
 * Puts captions and key badges on frames, drawing each distinct block once and compositing the
 * cached bitmap afterwards. For each frame draw_caption comes first, since its answer is the
 * caption_below that draw_keys needs. The cache keys leave out canvas size, style and layout, so
 * one object must serve a single canvas size and a job that does not change.
 */
#include "compositor/text/text_layers.hpp"

#include "compositor/text/keys_badge.hpp"
#include "compositor/text/text_layout.hpp"

namespace pellix_bridge::compositor::text {
namespace {

// Blocks of a whole export are few (a cue's words, a handful of shortcuts); this only bounds a
// pathological job.
constexpr std::size_t cache_size = 256;

// Empties the whole map, which invalidates its iterators. Callers do this only after a failed
// lookup and before inserting, then take a new iterator.
template <typename Map> void make_room(Map& map)
{
    if (map.size() >= cache_size)
        map.clear();
}

} // namespace

TextLayers::TextLayers(const exporting::job::ExportJob& job, std::filesystem::path font_folder)
    : m_job(job)
    , m_font_folder(std::move(font_folder))
{
}

// An export that draws no text never loads a font.
const FontSet& TextLayers::fonts()
{
    if (!m_fonts)
        m_fonts = FontSet::load(m_font_folder);
    return *m_fonts;
}

std::optional<double> TextLayers::draw_caption(Canvas& canvas, std::string_view caption, double progress)
{
    const exporting::job::JobStyle::Captions* style = m_job.style.captions ? &*m_job.style.captions : nullptr;
    const CaptionLook look = caption_look(style, canvas.width(), canvas.height());
    // Stays empty when the look has no highlight, so progress does not split one caption into
    // several cache entries.
    const std::optional<std::size_t> highlight
        = look.highlight ? std::optional(highlighted_word_index(drawable_text(caption), progress)) : std::nullopt;
    std::tuple key{std::string(caption), highlight};
    auto found = m_captions.find(key);
    if (found == m_captions.end()) {
        make_room(m_captions);
        CaptionBlock block = caption_block(fonts(), look, caption, highlight, m_job.layout.y, m_job.layout.h,
            canvas.width(), canvas.height());
        found = m_captions.emplace(std::move(key), std::move(block)).first;
    }
    if (found->second.image)
        composite_over(canvas, *found->second.image);
    if (look.top)
        return std::nullopt;
    // Answered even when the block has no image.
    return found->second.top;
}

void TextLayers::draw_keys(
    Canvas& canvas, const exporting::job::JobFrame::Keys& keys, std::optional<double> caption_below)
{
    const std::optional<exporting::job::JobStyle::Keys>& style = m_job.style.keys;
    // The negated test also skips a NaN opacity.
    if (!style || !style->visible || !(keys.opacity > 0))
        return;
    // The caption's top edge can move the badge, so the same shortcut with and without a caption
    // is cached as two entries.
    std::tuple key{keys.text, caption_below};
    auto found = m_badges.find(key);
    if (found == m_badges.end()) {
        make_room(m_badges);
        std::optional<PlacedImage> badge = keys_badge(fonts(), *style, keys.text, m_job.layout.y, m_job.layout.h,
            canvas.width(), canvas.height(), caption_below);
        found = m_badges.emplace(std::move(key), std::move(badge)).first;
    }
    if (!found->second)
        return;
    // Nearly full opacity skips the copy below.
    if (keys.opacity >= 0.999) {
        composite_over(canvas, *found->second);
        return;
    }
    // Fading the cached bitmap itself would add up over frames: 0.5 applied twice leaves 0.25.
    m_faded.x = found->second->x;
    m_faded.y = found->second->y;
    // The copy below needs a destination of the same size.
    m_faded.image.reshape(found->second->image.width(), found->second->image.height());
    std::copy(found->second->image.pixels().begin(), found->second->image.pixels().end(),
        m_faded.image.pixels().begin());
    with_opacity(m_faded.image, keys.opacity);
    composite_over(canvas, m_faded);
}

} // namespace pellix_bridge::compositor::text
