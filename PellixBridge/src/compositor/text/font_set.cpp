/*
 * Builds the Pango context that text is laid out with, bound to a private set of fonts.
 * FontSet::load first settles on a fontconfig configuration, then gives it to a font map, and
 * creates the context from that map last. The family name is chosen together with the
 * configuration, so the two must stay matched.
 */
#include "compositor/text/font_set.hpp"

#include <array>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace pellix_bridge::compositor::text {
namespace {

constexpr std::array<const char*, 3> inter_files{"Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf"};

// Only the application's fonts; none when one of them is missing or unreadable.
FcConfig* inter_config(const std::filesystem::path& folder)
{
    // A newly created configuration holds no fonts, so only the files added below can be found
    // through it.
    FcConfig* config = FcConfigCreate();
    if (config == nullptr)
        return nullptr;
    for (const char* file : inter_files) {
        const std::string path = (folder / file).string();
        // One bad file discards the whole configuration, so the weights never come from a partly
        // loaded family.
        if (!std::filesystem::is_regular_file(folder / file)
            || FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())) == FcFalse) {
            FcConfigDestroy(config);
            return nullptr;
        }
    }
    return config;
}

// With hinting and position rounding off, glyph shapes and advances keep their fractional sizes
// and text scales evenly instead of snapping to pixels. Pango copies the options, so they are
// freed here.
void set_render_options(PangoContext* context)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
}

} // namespace

void FontSet::ObjectRelease::operator()(void* object) const
{
    g_object_unref(object);
}

// The map must be shut down and let go of its configuration while it is still alive, so the unref
// comes last. The type check is needed because load may fall back to another kind of map.
void FontSet::FontMapRelease::operator()(PangoFontMap* map) const
{
    if (PANGO_IS_FC_FONT_MAP(map)) {
        pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(map));
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), nullptr);
    }
    g_object_unref(map);
}

FontSet::FontSet(std::unique_ptr<PangoFontMap, FontMapRelease> map, std::unique_ptr<PangoContext, ObjectRelease> context,
    std::string family, bool substituted)
    : m_map(std::move(map))
    , m_context(std::move(context))
    , m_family(std::move(family))
    , m_substituted(substituted)
{
}

FontSet FontSet::load(const std::filesystem::path& folder)
{
    FcConfig* config = inter_config(folder);
    const bool substituted = config == nullptr;
    // From here on the configuration is the machine's own, and `substituted` remembers that.
    if (substituted)
        config = FcInitLoadConfigAndFonts();
    // Asks for the FreeType backend because only a fontconfig-based map can take the
    // configuration; null means that Cairo was built without it.
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (map == nullptr)
        map = pango_cairo_font_map_new();
    if (config != nullptr && PANGO_IS_FC_FONT_MAP(map)) {
        // The font map keeps its own reference.
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    }
    // Drops this function's reference whether or not the map took one.
    if (config != nullptr)
        FcConfigDestroy(config);
    // Ownership passes to the holder before the context is made; the context refers to the map, so
    // it must be released first.
    std::unique_ptr<PangoFontMap, FontMapRelease> held(map);
    std::unique_ptr<PangoContext, ObjectRelease> context(pango_font_map_create_context(map));
    set_render_options(context.get());
    return FontSet(std::move(held), std::move(context), substituted ? "sans" : "Inter", substituted);
}

} // namespace pellix_bridge::compositor::text
