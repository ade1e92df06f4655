#pragma once

// The caption and keys badge layers of an export's frames. A cue's text and highlighted word, or
// a shortcut's text, stay the same over many frames: each block is drawn once and reused while it
// repeats. The fonts are loaded on the first text drawn. One thread at a time.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "compositor/canvas.hpp"
#include "compositor/text/caption_block.hpp"
#include "compositor/text/font_set.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::text {

class TextLayers {
public:
    // Holds `job`, which must outlive it.
    explicit TextLayers(const exporting::job::ExportJob& job, std::filesystem::path font_folder = inter_font_folder);

    // The caption `progress` (0 to 1) through its cue, over `canvas`. Answers the caption's top
    // edge when it counts as shown below (the keys badge keeps clear of it).
    std::optional<double> draw_caption(Canvas& canvas, std::string_view caption, double progress);

    // The frame's shortcut at its opacity, when the style shows keys.
    void draw_keys(Canvas& canvas, const exporting::job::JobFrame::Keys& keys, std::optional<double> caption_below);

    // Set once text has been drawn with a font standing in for the missing one.
    bool font_substituted() const { return m_fonts && m_fonts->substituted(); }

private:
    const FontSet& fonts();

    const exporting::job::ExportJob& m_job;
    std::filesystem::path m_font_folder;
    std::optional<FontSet> m_fonts;
    std::map<std::tuple<std::string, std::optional<std::size_t>>, CaptionBlock> m_captions;
    std::map<std::tuple<std::string, std::optional<double>>, std::optional<PlacedImage>> m_badges;
    // A faded badge is a copy of the cached one; kept to reuse its memory.
    PlacedImage m_faded;
};

} // namespace pellix_bridge::compositor::text
