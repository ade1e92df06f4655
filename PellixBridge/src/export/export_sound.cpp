#include "export/export_sound.hpp"

namespace pellix_bridge::exporting {

pellix_core::Result<std::optional<ExportSound>> no_sound(const job::ExportJob&)
{
    return std::optional<ExportSound>{};
}

} // namespace pellix_bridge::exporting
