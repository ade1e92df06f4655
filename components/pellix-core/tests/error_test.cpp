/*
 * Checks how CoreError turns a failure into a text, a kind and a source, and how results carry it
 * to the caller. A CoreError either holds a message of its own or wraps an I/O or JSON error, and
 * a table compares the display and debug texts of both sorts. Later tests reach the same type from
 * a file that cannot be opened, from broken JSON and through PELLIX_TRY, for which a few small
 * functions are chained.
 */
#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/error.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/result.hpp"

namespace pellix_core {
namespace {

struct DisplayCase {
    const char* name;
    CoreError error;
    const char* display;
    // Names the kind and quotes the message with escapes. A line break that display passes on as
    // it is appears here as a backslash and an n, so the debug text stays on one line.
    const char* debug;
};

TEST(CoreError, DisplayIsThePrefixFollowedByTheMessageUnchanged)
{
    // The I/O case takes its number and wording from the system's generic category, so it holds
    // where ENOENT is 2 and has this message. The two wrapping kinds nest the inner error's debug
    // text within their own.
    const DisplayCase cases[] = {
        // message kinds, in declaration order
        {"storage", CoreError::storage("saving settings: disk full"), "storage error: saving settings: disk full",
            "Storage(\"saving settings: disk full\")"},
        {"permission", CoreError::permission_denied("Allow Pellix in Privacy settings."),
            "permission denied: Allow Pellix in Privacy settings.",
            "PermissionDenied(\"Allow Pellix in Privacy settings.\")"},
        {"not found", CoreError::not_found("recording 3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c"),
            "not found: recording 3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c",
            "NotFound(\"recording 3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c\")"},
        {"invalid input", CoreError::invalid_input("title cannot be empty"), "invalid input: title cannot be empty",
            "InvalidInput(\"title cannot be empty\")"},
        {"platform", CoreError::platform("timed out listing screens"), "platform error: timed out listing screens",
            "Platform(\"timed out listing screens\")"},
        // the message is placed as it is: no capitalising, no full stop, no quoting
        {"empty message keeps the blank", CoreError::not_found(""), "not found: ", "NotFound(\"\")"},
        {"debug escapes", CoreError::platform("say \"hi\"\n"), "platform error: say \"hi\"\n",
            "Platform(\"say \\\"hi\\\"\\n\")"},
        // the wrapping kinds show the wrapped error's own text
        {"io", CoreError(IoError(std::error_code(ENOENT, std::generic_category()))),
            "I/O error: No such file or directory", "Io(IoError { code: 2, message: \"No such file or directory\" })"},
        {"serialization", CoreError(json::JsonError::missing_field("source")),
            "serialization error: missing field `source`",
            "Serialization(JsonError(MissingField, \"missing field `source`\"))"},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

// With Io at 0 and Platform at 6, adding or removing a kind between them fails here.
TEST(CoreError, KindsKeepTheirDeclarationOrder)
{
    EXPECT_EQ(static_cast<int>(ErrorKind::Io), 0);
    EXPECT_EQ(static_cast<int>(ErrorKind::Platform), 6);
    EXPECT_EQ(CoreError::invalid_input("x").kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(kind_name(ErrorKind::PermissionDenied), "PermissionDenied");
}

TEST(CoreError, OnlyTheWrappingKindsHaveASource)
{
    // A bare error_code is enough: the constructor wraps it in an IoError, as the cast below
    // confirms. Callers can thus get the system's code back without parsing the text.
    CoreError io(std::error_code(EACCES, std::generic_category()));
    ASSERT_NE(io.source(), nullptr);
    const auto* wrapped = dynamic_cast<const IoError*>(io.source());
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->code().value(), EACCES);

    CoreError serialization(json::JsonError::duplicate_field("title"));
    ASSERT_NE(dynamic_cast<const json::JsonError*>(serialization.source()), nullptr);

    // The list lives until the loop ends, so the references stay valid. Message kinds wrap nothing
    // and answer with null, which callers must check before using the source.
    for (const CoreError& message_kind : {CoreError::storage("x"), CoreError::permission_denied("x"),
             CoreError::not_found("x"), CoreError::invalid_input("x"), CoreError::platform("x")})
        EXPECT_EQ(message_kind.source(), nullptr) << message_kind.debug();
}

TEST(CoreError, AnUnreadableFileIsAnIoErrorWithTheSystemsText)
{
    std::ifstream missing("/nonexistent-folder/transcript.json");
    ASSERT_FALSE(missing);
    // Reads the errno left by the failed open, so no call that may change errno should come
    // between the two.
    CoreError error = IoError::from_errno();
    EXPECT_EQ(error.kind(), ErrorKind::Io);
    EXPECT_EQ(error.display(), "I/O error: No such file or directory");
}

// The input has six characters and stops where a value should begin, so the error points at column
// 7, one past the end. Only the start of the text is compared.
TEST(CoreError, AJsonDocumentThatDoesNotParseIsASerializationError)
{
    Result<domain::recording::RecordingMeta> meta = domain::recording::RecordingMeta::deserialize("{\"id\":");
    ASSERT_FALSE(meta);
    EXPECT_EQ(meta.error().kind(), ErrorKind::Serialization);
    EXPECT_TRUE(meta.error().display().starts_with("serialization error: parse error at line 1, column 7"))
        << meta.error().display();
}

// Zero is refused along with the negative numbers.
Result<int> parse_positive(int value)
{
    if (value <= 0)
        return std::unexpected(CoreError::invalid_input("not positive"));
    return value;
}

// Fails with a JsonError and not a CoreError, which gives add_both an error type to convert.
json::JsonResult<int> json_step(bool succeed)
{
    if (!succeed)
        return std::unexpected(json::JsonError::custom("bad"));
    return 7;
}

// PELLIX_TRY either yields the value or returns the error from the enclosing function. The number
// is checked first, so a value of 0 returns before json_step is called.
Result<int> add_both(int value, bool json_succeeds)
{
    int positive = PELLIX_TRY(parse_positive(value));
    // A lower error type converts into the core error on the way up.
    int from_json = PELLIX_TRY(json_step(json_succeeds));
    return positive + from_json;
}

// Here the macro stands as a statement and its value is dropped. The result types differ, int
// inside and void outside, but the error still passes through.
Result<void> only_checks(int value)
{
    PELLIX_TRY(parse_positive(value));
    return {};
}

TEST(CoreError, TryPassesTheFirstFailureUpUnchanged)
{
    // Both steps succeed here, giving 2 + 7 = 9.
    EXPECT_EQ(add_both(2, true), 9);
    EXPECT_EQ(add_both(0, true).error().display(), "invalid input: not positive");
    EXPECT_EQ(add_both(2, false).error().display(), "serialization error: bad");
    EXPECT_TRUE(only_checks(1));
    EXPECT_EQ(only_checks(-1).error().kind(), ErrorKind::InvalidInput);
}

} // namespace
} // namespace pellix_core
