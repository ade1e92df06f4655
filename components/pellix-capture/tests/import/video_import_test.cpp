/*
 * Checks import_title against a table of optional stems and the exact title each must give, with
 * "Imported video" as the fallback.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "pellix_capture/import/video_import.hpp"

namespace pellix_capture::import {
namespace {

TEST(ImportTitle, TheStemTrimmedRepairedOrTheFallback)
{
    struct Case {
        const char* name;
        std::optional<std::string> stem;
        std::string title;
    };
    // Each invalid byte becomes its own replacement character, so \xff\xfe gives two U+FFFD and
    // not one.
    const Case cases[] = {
        {"two words", "Two words", "Two words"},
        {"blanks around, of several kinds", "\u00a0 Demo take\t\u3000", "Demo take"},
        {"a name that is only its extension", ".mp4", ".mp4"},
        {"only blanks", " \u2003 ", "Imported video"},
        {"empty", "", "Imported video"},
        {"no file name", std::nullopt, "Imported video"},
        {"bytes that are not UTF-8", "Clip \xff\xfe", "Clip \uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(import_title(c.stem), c.title);
    }
}

} // namespace
} // namespace pellix_capture::import
