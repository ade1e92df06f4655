/*
 * Checks the version text as a whole against the running system, and the os-release parsing behind
 * a system name against fixed strings, so the parsing cases do not depend on the host.
 */
#include "runtime/version.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pellix_bridge::runtime {
namespace {

TEST(Version, NamesLinuxAndTheSystem)
{
    std::string version = bridge_version_text();
    EXPECT_TRUE(version.starts_with("PellixBridge 0.1.0 on Linux ")) << version;
    EXPECT_GT(version.size(), version_prefix.size()) << version;
}

// The key has to match from the start of its line: `NOT_PRETTY_NAME` contains the wanted key but
// yields an empty result, the same answer as for empty contents.
TEST(Version, PrettyNameFromOsRelease)
{
    struct Case {
        const char* name;
        std::string os_release;
        std::string expected;
    };
    const Case cases[] = {
        {"double quotes",
            "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
            "Debian GNU/Linux 12 (bookworm)"},
        {"single quotes", "PRETTY_NAME='Fedora Linux 40'", "Fedora Linux 40"},
        {"no quotes, last line without a line feed", "ID=arch\nPRETTY_NAME=Arch", "Arch"},
        {"a similar key is not taken", "NOT_PRETTY_NAME=\"x\"\nID=void\n", ""},
        {"no file contents", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pretty_name_of(c.os_release), c.expected);
    }
}

} // namespace
} // namespace pellix_bridge::runtime
