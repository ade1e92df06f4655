#include "pellix_testing/decimal_comma_locale.hpp"

#include <clocale>
#include <cstdlib>
#include <locale>
#include <memory>
#include <string>

#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_testing {
namespace {

constexpr const char* locale_name = "de_DE.UTF-8";

class DecimalCommaLocale final : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_folder = std::make_unique<ScratchFolder>();
        const auto built = run_program(
            {"localedef", "-i", "de_DE", "-f", "UTF-8", (m_folder->path() / locale_name).string()});
        // localedef exits with 1 for warnings while still writing the locale.
        ASSERT_LE(built.exit_code, 1) << "localedef: " << built.errors;
        ::setenv("LOCPATH", m_folder->path().c_str(), 1);
        ::setenv("LC_ALL", locale_name, 1);
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "the locale built by localedef does not load";
        std::locale::global(std::locale(""));
        ASSERT_TRUE(decimal_comma_in_force());
    }

    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
        m_folder.reset();
    }

private:
    std::unique_ptr<ScratchFolder> m_folder;
};

} // namespace

bool decimal_comma_in_force()
{
    const std::lconv* conventions = std::localeconv();
    return conventions != nullptr && std::string(conventions->decimal_point) == ",";
}

bool register_decimal_comma_environment()
{
    if (std::getenv("PELLIX_TEST_DECIMAL_COMMA") == nullptr)
        return false;
    ::testing::AddGlobalTestEnvironment(new DecimalCommaLocale);
    return true;
}

} // namespace pellix_testing

// Loading a locale from LOCPATH leaves glibc's copy of the path list allocated (40 bytes, once per
// process); the leak checker of sanitized test runs is told so, and only this allocation is passed.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}
