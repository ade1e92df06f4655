/*
 * Builds each output frame from a cached base picture for its layout, then adds the layers that
 * change from frame to frame. The constructor fixes the canvas size and background, build_base
 * draws the still layers and works out where the screen shows, and render puts screen, island,
 * camera and text on top in that order. The base's mask and row spans link the steps: copy_base
 * skips the columns that the screen layer then has to fill. Frame, scaler and caches are shared
 * members, so a result lasts until the next render.
 */
#include "compositor/compositor.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/blur.hpp"
#include "compositor/device_frame.hpp"
#include "compositor/screen_scaler.hpp"
#include "compositor/shapes.hpp"

namespace pellix_bridge::compositor {
namespace {

int canvas_side(int side)
{
    // The lower bound of 1 keeps the canvas from being empty when the job gives a size of 0 or
    // less.
    return std::clamp(side, 1, max_canvas_side);
}

// A blurred black shape, drawn where its offset puts it, with room for the blur to fade out.
std::optional<PlacedImage> shadow_image(const ShadowPlacement& shadow)
{
    const Rect moved{shadow.shape.x + shadow.dx, shadow.shape.y + shadow.dy, shadow.shape.w, shadow.shape.h};
    if (moved.empty())
        return std::nullopt;
    // A Gaussian has almost faded out at three sigma, and the 2 leaves a little spare. A sigma of
    // 4 gives a margin of 14 pixels; a smaller one would cut the shadow off in a visible edge.
    const double margin = std::ceil(3 * shadow.sigma) + 2;
    std::optional<PlacedImage> image = draw_bitmap(moved.grown(margin), [&](cairo_t* context) {
        if (shadow.squircle)
            add_squircle_path(context, moved, shadow.radius);
        else
            add_rounded_rect_path(context, moved, shadow.radius);
        cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
        set_source(context, {0, 0, 0, shadow.alpha});
        cairo_fill(context);
    });
    if (image)
        gaussian_blur(image->image, shadow.sigma, BlurEdge::Transparent);
    return image;
}

std::optional<PlacedImage> content_image(const Color& color, const ContentShape& content, bool squircle)
{
    return squircle ? squircle_image(color, content.rect, content.radius)
                    : rounded_rect_image(color, content.rect, content.radius);
}

void composite_if(Canvas& canvas, const std::optional<PlacedImage>& image)
{
    if (image)
        composite_over(canvas, *image);
}

} // namespace

Compositor::Compositor(const exporting::job::ExportJob& job)
    : Compositor(job, text::inter_font_folder)
{
}

// The overlays are built in the initializer list, before the body limits m_style's size, so they
// are handed sides that are already limited. The members are initialized in the order of their
// declaration, and m_style has to stay ahead of m_overlays, which reads it.
Compositor::Compositor(const exporting::job::ExportJob& job, std::filesystem::path font_folder)
    : m_job(job)
    , m_style(scene_of(job))
    , m_overlays(job.style.cursor, canvas_side(m_style.width), canvas_side(m_style.height))
    , m_text(job, std::move(font_folder))
{
    m_style.width = canvas_side(m_style.width);
    m_style.height = canvas_side(m_style.height);
    Background background = make_background(m_style.background, m_style.width, m_style.height);
    m_background = std::move(background.canvas);
    if (background.warning)
        m_warnings.push_back(std::move(*background.warning));
}

// Builds a layout's base the first time a frame needs it. Entries of a std::map stay where they
// are when others are added, so the returned reference remains valid as more layouts are built.
const Compositor::Base& Compositor::base_for(LayoutKind kind)
{
    auto found = m_bases.find(kind);
    if (found == m_bases.end())
        found = m_bases.emplace(kind, build_base(kind)).first;
    return found->second;
}

// Draws the still layers from the bottom up while base.content shrinks step by step: from the
// layout's rectangle to the device's screen, then to the area inside the mat. Each step reads the
// content left by the one before, so the order decides both the look and where the screen ends up.
Compositor::Base Compositor::build_base(LayoutKind kind) const
{
    Base base{m_background, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}};
    const LayoutPlacement placement = place_layout(kind, m_style.layout, m_style.radius);
    base.content = placement.content;
    base.camera = placement.camera;

    // The shadows use the placement from before the device frame narrows the content, so they fall
    // from the outline of the whole device.
    for (const ShadowPlacement& shadow : place_shadows(m_style.shadow, m_style.pad, m_style.device_frame, kind, placement))
        composite_if(base.canvas, shadow_image(shadow));

    if (m_style.device_frame && !base.content.rect.empty()) {
        const DeviceGeometry device = device_geometry(base.content.rect);
        composite_if(base.canvas,
            draw_bitmap(device_drawing_rect(device), [&](cairo_t* context) { draw_device_body(context, device); }));
        // Drawn over the island's own rectangle: the same pixels as over the whole body, without
        // blending a frame's worth of transparent ones each frame.
        base.island = draw_bitmap(island_geometry(device).island.grown(2),
            [&](cairo_t* context) { draw_device_island(context, device); });
        base.device = device;
        // From here on the mat and the mask are laid out inside the device's screen.
        base.content = {device.screen, std::max(0.0, device.screen_radius)};
    }

    if (const std::optional<double> k = inset_fraction(m_style.inset)) {
        const Color mat = color_from_hex(m_style.inset_color.value_or("#ffffff"));
        // The mat is drawn over the full content before the content shrinks, which leaves it
        // visible as a border around the screen.
        composite_if(base.canvas, content_image(mat, base.content, m_style.device_frame));
        base.content = inset_content(base.content, *k);
    }

    // Taken from the final content, after device and mat, because render clips the screen layer
    // with this mask.
    base.coverage = content_image({1, 1, 1, 1}, base.content, m_style.device_frame);
    if (base.coverage)
        base.inside = opaque_spans(*base.coverage, m_style.width, m_style.height);
    return base;
}

// Gives null when the content has no mask, no part of the source is visible or the scaler returns
// nothing; render then copies the whole base. The overlays are drawn into the scaled picture
// itself, so they are clipped to the content shape together with the screen.
const PlacedImage* Compositor::screen_layer(
    const Base& base, const exporting::job::JobFrame& frame, const PlanarImage& screen)
{
    if (!base.coverage)
        return nullptr;
    const std::optional<SourceWindow> window = visible_window(
        screen.width, screen.height, m_style.crop, frame.zoom, frame.focus_x, frame.focus_y, base.content.rect);
    if (!window)
        return nullptr;
    PlacedImage* layer = m_scaler.scale(screen, *window, base.content.rect, sharpening_for(window->scale));
    if (layer != nullptr)
        m_overlays.draw(*layer, frame,
            overlays::screen_mapping(base.content.rect, *window, screen.width, screen.height, m_style.crop), screen);
    return layer;
}

void Compositor::copy_base(const Base& base, bool screen_covers_inside)
{
    // The frame still holds the previous picture's pixels here, so whatever is not copied below
    // must be covered by the screen layer.
    m_frame.reshape(base.canvas.width(), base.canvas.height());
    if (!screen_covers_inside) {
        std::copy(base.canvas.pixels().begin(), base.canvas.pixels().end(), m_frame.pixels().begin());
        return;
    }
    for (int y = 0; y < m_frame.height(); ++y) {
        const std::uint32_t* in = base.canvas.row(y);
        std::uint32_t* out = m_frame.row(y);
        // In a row 100 wide with a span from 20 to 80, columns 0 to 19 and 80 to 99 are copied. A
        // span whose ends are equal leaves nothing out.
        const Span span = base.inside[static_cast<std::size_t>(y)];
        std::copy(in, in + span.begin, out);
        std::copy(in + span.end, in + m_frame.width(), out + span.end);
    }
}

const Canvas& Compositor::render(const exporting::job::JobFrame& frame, const PlanarImage* screen,
    const PlanarImage* camera, std::optional<std::string_view> caption, double caption_progress)
{
    // The layout is chosen anew for each frame, so a frame without a camera picture falls back to
    // the screen layout and its own base.
    const LayoutKind kind = choose_layout(m_style.camera_visible, m_style.camera_layout, camera != nullptr);
    const Base& base = base_for(kind);
    const PlacedImage* layer
        = screen != nullptr && kind != LayoutKind::Camera ? screen_layer(base, frame, *screen) : nullptr;
    // The layer has to be made first, since only its presence allows the covered part of the base
    // to be left out. The mask and spans used next must come from the same base.
    copy_base(base, layer != nullptr);
    if (layer != nullptr)
        composite_masked(m_frame, *layer, *base.coverage, base.inside);
    composite_if(m_frame, base.island);
    if (camera != nullptr)
        draw_camera(kind, base, frame, *camera);
    draw_text(frame, caption, caption_progress);
    return m_frame;
}

// The overlay layout draws a bubble placed from the pad, while split and camera layouts fill the
// base's camera rectangle with the content's corner radius. In the screen layout nothing is drawn.
void Compositor::draw_camera(
    LayoutKind kind, const Base& base, const exporting::job::JobFrame& frame, const PlanarImage& camera)
{
    if (!m_job.style.camera)
        return;
    const exporting::job::JobStyle::Camera& style = *m_job.style.camera;
    if (kind == LayoutKind::Overlay)
        m_camera.draw_bubble(m_frame, camera, style, frame, m_style.pad);
    else if (base.camera && (kind == LayoutKind::Split || kind == LayoutKind::Camera))
        m_camera.draw_tile(m_frame, camera, style, frame, *base.camera, base.content.radius);
}

// The caption goes first because its result is passed on to the drawing of the keys.
void Compositor::draw_text(
    const exporting::job::JobFrame& frame, std::optional<std::string_view> caption, double progress)
{
    const bool substituted = m_text.font_substituted();
    std::optional<double> caption_below;
    if (caption)
        caption_below = m_text.draw_caption(m_frame, *caption, progress);
    if (frame.keys)
        m_text.draw_keys(m_frame, *frame.keys, caption_below);
    // Comparing with the state from before drawing adds the warning in the call where the
    // substitution first shows, not again in every later frame.
    if (!substituted && m_text.font_substituted())
        m_warnings.emplace_back(text::missing_font_warning);
}

} // namespace pellix_bridge::compositor
