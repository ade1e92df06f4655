/*
 * Checks which texts pass as a language tag, running each through both the yes-or-no test and the
 * variant that returns an error. The two have to agree, and a refusal has one fixed message.
 */
#include "pellix_core/domain/language.hpp"

#include <gtest/gtest.h>

namespace pellix_core::domain {
namespace {

TEST(Language, OnlyTagsThatCannotNameAnotherFolderPass)
{
    struct Case {
        std::string_view text;
        bool valid;
    };
    // A run of eight characters passes and one of nine does not, and each separator needs a run on
    // both sides. The text with a zero byte is given its length, since without it the view would
    // end at the zero and be the valid tag en.
    const Case cases[] = {
        // tags as recognisers and translators name them
        {"en", true},
        {"en-US", true},
        {"pt_BR", true},
        {"zh-Hant-TW", true},
        {"es-419", true},
        {"abcdefgh-12345678", true},
        // anything that could reach outside captions/
        {"", false},
        {"../../x", false},
        {"/etc/passwd", false},
        {"en/US", false},
        {"en.US", false},
        {"en\\US", false},
        {std::string_view("en\0US", 5), false},
        // malformed runs
        {"-en", false},
        {"en-", false},
        {"en--US", false},
        {"abcdefghi", false},
        {"en US", false},
        {"é", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_language_tag(c.text), c.valid);
        auto checked = check_language(c.text);
        EXPECT_EQ(checked.has_value(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(checked.error().display(), "invalid input: invalid language");
        }
    }
}

} // namespace
} // namespace pellix_core::domain
