/*
 * Checks how cursor sprites are read from a JSON reply, written back, and described as a type. The
 * reply tests wrap the output of sprite_text in a `sprites` list and pass it to
 * read_cursor_sprites, which yields a vector of CursorSprite or an error with a kind and a display
 * text. The remaining tests go to the JSON codec directly, for a single sprite and for its
 * registered description.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "description_checks.hpp"
#include "pellix_core/domain/cursor_sprite.hpp"
#include "pellix_core/domain/cursor_sprite_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::domain::editor {
namespace {

using describe::DataType;
using describe::Primitive;

// A one-pixel PNG, as the native module encodes images.
constexpr std::string_view tiny_png =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPgPAAEDAQAIicLsAAAAAElFTkSuQmCC";

// Numbers are printed with one decimal because the result is also compared with what json::to_text
// writes, where a whole double such as 4 comes out as `4.0`. A `hot_x` that needs more decimals
// would be rounded here and no longer match its sprite.
std::string sprite_text(std::string_view kind, double hot_x)
{
    return fmt::format(
        R"({{"kind":"{}","png":"{}","hotX":{:.1f},"hotY":4.0,"width":24.0,"height":24.0}})", kind, tiny_png, hot_x);
}

TEST(CursorSprite, TheWholeReplyIsReadInItsOrderAndWrittenBackAsAList)
{
    std::string reply = R"({"sprites":[)";
    std::string written = "[";
    std::vector<CursorSprite> expected;
    // The module offers its kinds in a fixed order; reversed here so that order is seen to be kept.
    for (auto kind = cursor_sprite_kinds.rbegin(); kind != cursor_sprite_kinds.rend(); ++kind) {
        const char* separator = expected.empty() ? "" : ",";
        // The running index gives hotspots of 0.5, 1.5, 2.5 and so on, so swapped sprites differ
        // in more than their kind, and halves fit the one-decimal format exactly.
        double hot_x = static_cast<double>(expected.size()) + 0.5;
        reply += separator + sprite_text(*kind, hot_x);
        written += separator + sprite_text(*kind, hot_x);
        expected.push_back({std::string(*kind), std::string(tiny_png), hot_x, 4, 24, 24});
    }
    // The extra `scale` key must be ignored on reading, and the written form is a bare list
    // without it.
    reply += R"(],"scale":4})";
    written += "]";

    auto sprites = read_cursor_sprites(reply);
    ASSERT_TRUE(sprites) << sprites.error().display();
    EXPECT_EQ(*sprites, expected);
    EXPECT_EQ(json::to_text(*sprites), written);
    EXPECT_EQ(read_cursor_sprites(R"({"sprites":[]})"), std::vector<CursorSprite>{});
}

TEST(CursorSprite, OneBadElementFailsTheWholeReply)
{
    struct Case {
        const char* name;
        std::string reply;
        ErrorKind kind;
        const char* display;
    };
    const std::string good = sprite_text("arrow", 1);
    const std::string no_hot_y = R"({"kind":"ibeam","png":"","hotX":4,"width":9,"height":18})";
    // Two outcomes are told apart. A malformed reply is a Serialization error, while an `error`
    // key makes it a Platform error carrying that text, even when a readable `sprites` list stands
    // beside it. The serialization texts have no line and column, unlike the one json::from_text
    // gives in the next test.
    const Case cases[] = {
        {"second sprite without hotY", R"({"sprites":[)" + good + "," + no_hot_y + "]}", ErrorKind::Serialization,
            "serialization error: missing field `hotY`"},
        {"hotspot as text", R"({"sprites":[{"kind":"ibeam","png":"","hotX":"4","hotY":9,"width":9,"height":18}]})",
            ErrorKind::Serialization, "serialization error: invalid type: string \"4\", expected f64"},
        {"kind null", R"({"sprites":[{"kind":null,"png":"","hotX":4,"hotY":9,"width":9,"height":18}]})",
            ErrorKind::Serialization, "serialization error: invalid type: null, expected a string"},
        {"five values", R"({"sprites":[["arrow","",1,1,24]]})", ErrorKind::Serialization,
            "serialization error: invalid length 5, expected struct CursorSprite with 6 elements"},
        {"element not an object", R"({"sprites":["arrow"]})", ErrorKind::Serialization,
            "serialization error: invalid type: string \"arrow\", expected struct CursorSprite"},
        {"duplicate key in a sprite",
            R"({"sprites":[{"kind":"a","kind":"b","png":"","hotX":4,"hotY":9,"width":9,"height":18}]})",
            ErrorKind::Serialization, "serialization error: duplicate field `kind`"},
        {"no sprites key", R"({"images":[]})", ErrorKind::Serialization,
            "serialization error: missing field `sprites`"},
        {"sprites null", R"({"sprites":null})", ErrorKind::Serialization,
            "serialization error: invalid type: null, expected a sequence"},
        {"error reply", R"({"error":"could not encode result"})", ErrorKind::Platform,
            "platform error: could not encode result"},
        {"error beside sprites", R"({"sprites":[)" + good + R"(],"error":"could not encode result"})",
            ErrorKind::Platform, "platform error: could not encode result"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sprites = read_cursor_sprites(c.reply);
        ASSERT_FALSE(sprites) << c.reply;
        EXPECT_EQ(sprites.error().kind(), c.kind);
        EXPECT_EQ(sprites.error().display(), c.display);
    }
}

TEST(CursorSprite, ASingleSpriteReadsInEitherFormWithAllSixKeysRequired)
{
    const CursorSprite pointer{"pointer", std::string(tiny_png), 7.5, 2, 22, 24.5};
    const std::string object = R"({"kind":"pointer","png":")" + std::string(tiny_png) +
        R"(","hotX":7.5,"hotY":2.0,"width":22.0,"height":24.5})";
    EXPECT_EQ(json::to_text(pointer), object);
    EXPECT_EQ(json::from_text<CursorSprite>(object), pointer);
    // The array form takes the values in the order kind, png, hotX, hotY, width, height; the
    // integers 2 and 22 are accepted for doubles.
    EXPECT_EQ(json::from_value_text<CursorSprite>(R"(["pointer",")" + std::string(tiny_png) + R"(",7.5,2,22,24.5])"),
        pointer);
    // The missing key is noticed when the object closes: the text is 58 characters long, so column
    // 58 is its closing brace.
    EXPECT_EQ(json::from_text<CursorSprite>(R"({"kind":"pointer","png":"","hotX":7.5,"hotY":2,"width":22})")
                  .error()
                  .message(),
        "missing field `height` at line 1 column 58");
}

TEST(CursorSpriteDescription, IsRegisteredOnceInTheEditorModuleWithItsTwoDocLines)
{
    describe::TypeCollection types;
    EXPECT_EQ(json::Codec<std::vector<CursorSprite>>::describe(types),
        DataType::list(DataType::reference("pellix_core::domain::editor::CursorSprite")));
    // The list above has already registered its element type, so describing the sprite again must
    // leave a single entry.
    json::Codec<CursorSprite>::describe(types);
    EXPECT_EQ(
        testing::registered_paths(types), (std::vector<std::string>{"pellix_core::domain::editor::CursorSprite"}));
    const DataType f64 = DataType::primitive(Primitive::F64);
    const DataType text = DataType::primitive(Primitive::String);
    // Field names are the C++ ones, such as `hot_x`; the JSON spelling `hotX` follows from the
    // rename rules compared in expect_named.
    testing::expect_record(types, "CursorSprite", "pellix_core::domain::editor",
        " A real system cursor image for the renderer; `png` is base64, rendered at\n"
        " 4× of `width`×`height` points; the hotspot is in points from the top-left.",
        {{"kind", text}, {"png", text}, {"hot_x", f64}, {"hot_y", f64}, {"width", f64}, {"height", f64}});
}

} // namespace
} // namespace pellix_core::domain::editor
