/*
 * Writes microphone levels as a flat JSON array and reads them back, giving nothing for text that
 * is not wholly such an array.
 */
#include "pellix_render/service/mic_levels_file.hpp"

#include "pellix_core/json/codec.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"

namespace pellix_render::service {

namespace json = pellix_core::json;

std::string mic_levels_text(std::span<const float> levels)
{
    json::TextWriter writer;
    writer.begin_array();
    for (const float level : levels)
        writer.floating(level);
    writer.end_array();
    // Only text that is not UTF-8 fails the writer, and numbers are all there is.
    return std::move(writer).finish().value();
}

std::optional<std::vector<float>> read_mic_levels_text(std::string_view text)
{
    const auto tree = json::parse(text);
    if (!tree)
        return std::nullopt;
    const json::Node::Array* elements = tree->as_array();
    if (elements == nullptr)
        return std::nullopt;
    // Sized up front because each element is read straight into its slot.
    std::vector<float> levels(elements->size());
    for (std::size_t index = 0; index < elements->size(); ++index) {
        // One bad element refuses the whole list: a level's index is its place in time, so
        // skipping one would shift all that follow.
        if (!json::read_float((*elements)[index], levels[index]))
            return std::nullopt;
    }
    return levels;
}

} // namespace pellix_render::service
