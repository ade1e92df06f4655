// The pages compiled in from the web interface's build: what the table holds, how a requested
// path is found (with its fallbacks, logged in order), and the policy an HTML page is sent with.

#include <algorithm>
#include <regex>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "pellix_core/log/log.hpp"
#include "shell/page_table.hpp"

namespace {

using pellix_desktop_lib::shell::PageTable;
namespace log = pellix_core::log;

const PageTable& table() { return PageTable::compiled(); }

// Finds a file by its extension, because the hash in its name changes with its content. The first
// match is enough, as the table holds one script and one style sheet. Without a match the empty
// string makes the name checks below fail.
std::string key_ending(std::string_view extension)
{
    for (const auto& page : table().pages()) {
        if (page.key.ends_with(extension))
            return std::string(page.key);
    }
    return {};
}

// Goes through lookup and so through its fallbacks: a key that is not in the table gives the bytes
// of the entry page, not an empty string.
std::string served(std::string_view key)
{
    auto page = table().lookup(key);
    return page ? page->bytes : std::string();
}

// Builds a script source as a Content-Security-Policy writes it: the Base64 form of the SHA-256
// digest behind "sha256-", in single quotes. It uses GLib's checksum, so the table's own result is
// compared with a separate calculation.
std::string sha256_source(std::string_view bytes)
{
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    std::array<guint8, 32> digest{};
    // Goes in as the size of the buffer and comes back as the number of bytes written, 32 for
    // SHA-256.
    gsize length = digest.size();
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest.data(), length);
    std::string source = "'sha256-" + std::string(base64) + "'";
    // The text belongs to the caller of g_base64_encode. It can be freed here because the string
    // above has already copied it.
    g_free(base64);
    return source;
}

TEST(PageTable, HoldsTheEntryPageOneScriptAndOneStyleSheetUnderContentHashedNames)
{
    std::vector<std::string> keys;
    for (const auto& page : table().pages())
        keys.emplace_back(page.key);
    ASSERT_EQ(keys.size(), 3u);
    // The keys are checked in the order in which the table lists them, so this covers the table's
    // own order.
    EXPECT_TRUE(std::ranges::is_sorted(keys));
    EXPECT_NE(std::ranges::find(keys, "/index.html"), keys.end());
    // regex_match has to cover the whole key, so a longer hash or a further folder in the path
    // fails. The eight characters may include '-' and '_'.
    const std::regex hashed(R"(/assets/index-[A-Za-z0-9_-]{8}\.(js|css))");
    EXPECT_TRUE(std::regex_match(key_ending(".js"), hashed)) << key_ending(".js");
    EXPECT_TRUE(std::regex_match(key_ending(".css"), hashed)) << key_ending(".css");
}

TEST(PageTable, EveryFileDecompressesToItsSizeWithTheContentTypeOfItsKind)
{
    const std::array<std::pair<std::string, std::string_view>, 3> kinds{{
        {"/index.html", "text/html"}, {key_ending(".js"), "text/javascript"}, {key_ending(".css"), "text/css"}}};
    for (const auto& [key, type] : kinds) {
        auto page = table().lookup(key);
        ASSERT_TRUE(page) << key;
        // Shows that the file was found directly. A fallback would also return a page, but with
        // the key of the entry page.
        EXPECT_EQ(page->key, key);
        EXPECT_EQ(page->content_type, type) << key;
        // The projection compares the key of each entry, which leads to the embedded form of the
        // page that lookup has just decompressed.
        const auto embedded = std::ranges::find(table().pages(), std::string_view(key), &pellix_desktop_lib::shell::EmbeddedPage::key);
        // The entry's size field is the length after decompression, so a truncated result shows
        // here.
        EXPECT_EQ(page->bytes.size(), embedded->size) << key;
        EXPECT_LT(embedded->compressed.size(), embedded->size) << key;
    }
}

// The sizes of the interface as first shipped, and five per cent on top.
TEST(PageTable, ScriptAndStyleSheetStayWithinTheirBudget)
{
    // The limits are in bytes: `served` for the decompressed file and `compressed` for what is
    // built into the executable. Both are inclusive, so a script of exactly 460,000 bytes still
    // passes.
    struct Budget {
        std::string key;
        std::size_t served;
        std::size_t compressed;
    };
    for (const auto& budget : {Budget{key_ending(".js"), 460'000, 130'000}, Budget{key_ending(".css"), 45'000, 8'000}}) {
        const auto& page = *std::ranges::find(table().pages(), std::string_view(budget.key), &pellix_desktop_lib::shell::EmbeddedPage::key);
        EXPECT_LE(page.size, budget.served) << budget.key;
        EXPECT_LE(page.compressed.size(), budget.compressed) << budget.key;
    }
}

TEST(PageTable, EntryPageLoadsTheCurrentScriptAndStyleSheetIntoAnEmptyRoot)
{
    const std::string page = served("/index.html");
    // The last two parts are built from the keys in the table, so the page must name the very
    // files that are embedded with it.
    const std::array<std::string, 7> in_order{"<!doctype html>", R"(<html lang="en">)", R"(<meta charset="UTF-8")",
        R"(content="width=device-width, initial-scale=1.0")", "<title>Pellix</title>",
        R"(<script type="module" crossorigin src=")" + key_ending(".js") + R"(">)",
        R"(<link rel="stylesheet" crossorigin href=")" + key_ending(".css") + R"(">)"};
    std::size_t at = 0;
    // Every search starts where the last match ended, which checks the order as well as the
    // presence. "<!doctype html>" has 15 characters, so if it is found at 0, the next part is
    // sought from 15 on.
    for (const auto& part : in_order) {
        const std::size_t found = page.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << page;
        at = found + part.size();
    }
    EXPECT_NE(page.find(R"(<div id="root"></div>)", at), std::string::npos);
}

TEST(PageTable, OnlyTheEntryPageListsAScriptSourceTheHashOfTheScript)
{
    // script_sources has no fallback: /missing.html gives an empty list below, although lookup
    // would answer the same path with the entry page.
    const auto sources = table().script_sources("/index.html");
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0], sha256_source(served(key_ending(".js"))));
    // The opening quote and "sha256-" take 8 characters, the Base64 form of 32 bytes takes 44 and
    // the closing quote 1: 53 together.
    EXPECT_EQ(sources[0].size(), 53u);
    EXPECT_TRUE(table().script_sources(key_ending(".js")).empty());
    EXPECT_TRUE(table().script_sources("/missing.html").empty());
}

TEST(PageTable, PathsNotInTheTableEndAtTheEntryPageAndReadNothingElse)
{
    const std::string css = key_ending(".css");
    // Paths with %2e%2e decode to ".." and are still only names to look for in the table, so they
    // end at the entry page like any unknown name; malformed escapes and %00 do too. In the last
    // case "/assets/" is 8 characters long, so substr(8) is the bare file name and the path is put
    // together again from folder and name.
    const std::array<std::pair<std::string, std::string>, 12> cases{{
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index", "/index.html"},
        {"/missing", "/index.html"},
        {"/a/b/", "/index.html"},
        {"/%2e%2e/x", "/index.html"},
        {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
        {"/%00", "/index.html"},
        {"/%zz", "/index.html"},
        {css, css},
        {"/assets/" + css.substr(8, css.size() - 8), css},
    }};
    for (const auto& [requested, key] : cases) {
        auto page = table().lookup(requested);
        ASSERT_TRUE(page) << requested;
        EXPECT_EQ(page->key, key) << requested;
    }
    // Percent-encoded names of files in the table are decoded once.
    std::string encoded = css;
    // Replaces the single "i" of "index" by its escape, so /assets/index-... is requested as
    // /assets/%69ndex-... and must still reach the style sheet instead of the entry page.
    encoded.replace(encoded.find("index"), 1, "%69");
    EXPECT_EQ(table().lookup(encoded)->key, css);
}

TEST(PageTable, LogsEachFallbackInOrderNamingTheRequestedPath)
{
    // The sink has to be in place before the two lookups, since the test reads their records from
    // it afterwards.
    auto capture = std::make_shared<log::CaptureSink>();
    const log::ScopedSink scoped(capture);
    ASSERT_EQ(table().lookup("/missing")->key, "/index.html");
    ASSERT_EQ(table().lookup("/index")->key, "/index.html");
    std::vector<std::string> lines;
    for (const auto& record : capture->records()) {
        // Records of other targets are passed over, so only the lines about pages count towards
        // the exact list below.
        if (record.target == "pellix_desktop_lib::pages") {
            EXPECT_EQ(record.level, log::Level::Debug);
            lines.push_back(record.message);
        }
    }
    // The order is name.html, then name/index.html, then index.html. "missing" goes through all
    // three, while "index" is found at the first step as index.html and leaves one line. The lines
    // keep naming the requested path, without its leading slash, and not the candidate that failed
    // last.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Asset `missing` not found; fallback to missing.html",
                         "Asset `missing` not found; fallback to missing/index.html",
                         "Asset `missing` not found; fallback to index.html",
                         "Asset `index` not found; fallback to index.html",
                     }));
}

TEST(PageTable, EntryPageIsSentWithTheConfiguredPolicyAndItsScriptSources)
{
    namespace config = pellix_desktop_lib::config;
    // Adjacent literals are joined without a space, so each piece but the last has to end in one.
    // The policy has no script-src of its own; page_policy adds it.
    const std::string configured = "default-src 'self'; img-src 'self' asset: http://asset.localhost data: blob:; "
                                   "media-src 'self' asset: http://asset.localhost blob:; style-src 'self' "
                                   "'unsafe-inline'; connect-src 'self' ipc: http://ipc.localhost ws://localhost:*";
    EXPECT_EQ(config::app_config().content_security_policy, configured);
    EXPECT_EQ(configured.size(), 227u);
    // The hash of the script follows 'self' in a script-src directive appended after "; ". The
    // configured part stays unchanged in front of it.
    EXPECT_EQ(config::page_policy(table().script_sources("/index.html")),
        configured + "; script-src 'self' " + sha256_source(served(key_ending(".js"))));
}

TEST(PageTable, PercentDecodingRefusesMalformedEscapesAndNul)
{
    using pellix_desktop_lib::shell::percent_decode;
    EXPECT_EQ(percent_decode("a%20b%2F"), "a b/");
    // Escapes that are cut short, that are not hexadecimal or that stand for NUL are refused.
    // "a%0" shows that the whole text is refused, not just the part from the bad escape on.
    for (std::string_view bad : {"%", "%2", "%zz", "%00", "a%0"})
        EXPECT_FALSE(percent_decode(bad)) << bad;
}

TEST(AppConfig, NamesTheApplicationAndItsMainWindow)
{
    const auto& config = pellix_desktop_lib::config::app_config();
    EXPECT_EQ(config.identity.product_name, "Pellix");
    // Compared with the version the build defines, so a new version needs no change here.
    EXPECT_EQ(config.identity.version, PELLIX_PROJECT_VERSION);
    EXPECT_EQ(config.identity.identifier, "app.pellix.desktop");
    EXPECT_EQ(config.identity.package_name, "pellix-desktop");
    EXPECT_EQ(config.dev_url, "http://localhost:1420/");
    const auto& main = config.main_window;
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(std::tuple(main.width, main.height, main.min_width, main.min_height), std::tuple(1120, 740, 900, 600));
    // 32 x 32 pixels of 4 bytes each make 4,096. The alpha value is the fourth byte of a pixel:
    // for column 16 of row 16 it is at (16 x 32 + 16) x 4 + 3 = 2,115, and for the first pixel at
    // 3.
    EXPECT_EQ(config.default_icon.size(), 4096u);
    // Opaque in the middle, clear in the corner.
    EXPECT_EQ(config.default_icon[(16 * 32 + 16) * 4 + 3], 255);
    EXPECT_EQ(config.default_icon[3], 0);
}

} // namespace
