/*
 * Turns a source language, a target language and one or more texts into a JSON array string. The
 * argument check comes first, then one bridge call carries the texts together, and a bridge error
 * is returned before any JSON is written.
 */
#include "translate_command.hpp"

#include <utility>

#include "pellix_core/json/writer.hpp"
#include "pellix_macos_bridge/translation.hpp"

namespace pellix_analyze {
namespace {

namespace ffi = pellix_macos_bridge::ffi;

pellix_core::Result<std::string> translations_text(
    const std::string& source, const std::string& target, std::span<const std::string> texts)
{
    const auto translations = PELLIX_TRY(ffi::translate(ffi::BridgeApi::linked(), source, target, texts));
    pellix_core::json::TextWriter writer;
    writer.begin_array();
    for (const std::string& translation : translations)
        writer.string(translation);
    writer.end_array();
    // The bridge client repaired the module's text, so the writer cannot meet invalid UTF-8.
    return std::move(writer).finish().value();
}

} // namespace

CommandOutcome translate_command(std::span<const std::string> arguments)
{
    // Keeps both index reads in range and the batch non-empty: `en de` is refused, while `en de
    // Hello` sends one text.
    if (arguments.size() < 3)
        return std::unexpected("translate takes a source and a target language and at least one text");
    return translations_text(arguments[0], arguments[1], arguments.subspan(2));
}

} // namespace pellix_analyze
