#pragma once

// The fonts the export sets text in: Inter Medium, SemiBold and Bold from the application's own
// font files, loaded into a fontconfig configuration of their own so that the fonts installed on
// the machine never change an export. Without those files fontconfig's "sans" of the machine
// stands in. One font set per compositor, used from one thread at a time; nothing needs a display.

#include <filesystem>
#include <memory>
#include <string>

using PangoContext = struct _PangoContext;
using PangoFontMap = struct _PangoFontMap;

namespace pellix_bridge::compositor::text {

enum class FontWeight { Medium, SemiBold, Bold };

// Where the application's font files are (the fonts-inter package).
inline constexpr const char* inter_font_folder = "/usr/share/fonts/opentype/inter";

inline constexpr const char* missing_font_warning = "The caption font is missing; another font was used.";

class FontSet {
public:
    // Inter from `folder` ("Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf"); when any
    // of them cannot be loaded, the machine's sans. Cannot fail.
    static FontSet load(const std::filesystem::path& folder);

    // Another font stands in for Inter.
    bool substituted() const { return m_substituted; }
    const std::string& family() const { return m_family; }
    // Layouts made from it use these fonts, grey antialiasing and no hinting.
    PangoContext* context() const { return m_context.get(); }

private:
    struct ObjectRelease {
        void operator()(void* object) const;
    };
    // Also hands back the font map's fontconfig configuration, which the map would keep.
    struct FontMapRelease {
        void operator()(PangoFontMap* map) const;
    };

    FontSet(std::unique_ptr<PangoFontMap, FontMapRelease> map, std::unique_ptr<PangoContext, ObjectRelease> context,
        std::string family, bool substituted);

    // Declared before the context, which holds it, so it goes after it.
    std::unique_ptr<PangoFontMap, FontMapRelease> m_map;
    std::unique_ptr<PangoContext, ObjectRelease> m_context;
    std::string m_family;
    bool m_substituted;
};

} // namespace pellix_bridge::compositor::text
