/*
 * Converts the application settings to JSON text and back, from text or an already parsed tree; a
 * JSON failure reaches the caller as the Result's error.
 */
#include "pellix_core/config.hpp"

#include "pellix_core/config_json.hpp"

namespace pellix_core::config {

Result<std::string> AppSettings::serialize(json::Layout layout) const
{
    return json::to_text(*this, layout);
}

Result<AppSettings> AppSettings::deserialize(std::string_view text)
{
    return json::from_text<AppSettings>(text);
}

Result<AppSettings> AppSettings::from_value(const json::Node& value)
{
    return json::read<AppSettings>(value);
}

} // namespace pellix_core::config
