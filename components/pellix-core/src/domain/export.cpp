/*
 * Converts export settings to JSON text in the given layout and reads them back from text or from
 * a parsed node, returning failures as errors.
 */
#include "pellix_core/domain/export.hpp"

#include "pellix_core/domain/export_json.hpp"

namespace pellix_core::domain::exporting {

Result<std::string> ExportSettings::serialize(json::Layout layout) const
{
    return json::to_text(*this, layout);
}

Result<ExportSettings> ExportSettings::deserialize(std::string_view text)
{
    return json::from_text<ExportSettings>(text);
}

Result<ExportSettings> ExportSettings::from_value(const json::Node& value)
{
    return json::read<ExportSettings>(value);
}

} // namespace pellix_core::domain::exporting
