/*
 * Checks how a capture request and its video source are read from JSON, written back and
 * described, and how the recorder's status is written. A request can be read straight from text or
 * from an already parsed tree, and the large table sends its inputs down both routes unless a row
 * names one. Successful reads are compared through their compact JSON, failures through their
 * error text. Later tests cover the tree form, whose key order differs from the direct text form,
 * and the registered type descriptions with their renames, defaults and docs.
 */
#include "read_checks.hpp"
#include "pellix_core/domain/capture_request.hpp"

#include <gtest/gtest.h>

#include "pellix_core/domain/capture_request_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::domain::capture {
namespace {

using recording::CaptureSource;

// Takes the tree route in two steps. A parse failure is wrapped in CoreError, so both steps fail
// with the same error type and the result can stand beside that of RecordingRequest::deserialize
// in one conditional expression.
Result<RecordingRequest> read_value(std::string_view text)
{
    auto tree = json::parse_value(text);
    if (!tree)
        return std::unexpected(CoreError(tree.error()));
    return RecordingRequest::from_value(*tree);
}

// Both makes a row run twice with the same expectation. Text and Value are for inputs on which the
// two routes differ, such as a repeated member, which text refuses and a tree resolves to the last
// one given.
enum class Mode { Text, Value, Both };

// The views point at string literals, which live as long as the program, so rows can be copied or
// kept without owning their text.
struct RequestCase {
    const char* name;
    Mode mode;
    std::string_view input;
    std::string_view expected; // the compact form read back, or the error's display text
};

TEST(RecordingRequest, ReadsAsThePartsOfARequest)
{
    // In array form the values follow declaration order, and a source puts its tag first:
    // `["window",7]` is a window with id 7. Five values are enough for a request because the last
    // four fields have defaults. Four are refused even though the missing fifth, `title`, may be
    // left out of an object. For a source, the length in an error leaves out the tag, so
    // `["area",1,0,0]` counts as 3.
    const RequestCase cases[] = {
        // the three required keys are enough; the rest is absent or false
        {"audio only", Mode::Both, R"({"source":{"type":"none"},"systemAudio":true,"microphone":false})",
            R"({"source":{"type":"none"},"systemAudio":true,"microphone":false,"audioApp":null,"title":null,"hideCursor":false,"camera":null,"recordShortcuts":false,"hideDesktopIcons":false})"},
        {"nulls for the optional texts", Mode::Both,
            R"({"source":{"type":"display","displayId":2},"systemAudio":false,"microphone":true,"title":null,"camera":null,"audioApp":null})",
            R"({"source":{"type":"display","displayId":2},"systemAudio":false,"microphone":true,"audioApp":null,"title":null,"hideCursor":false,"camera":null,"recordShortcuts":false,"hideDesktopIcons":false})"},
        {"an integer area reads as floats", Mode::Both,
            R"({"source":{"type":"area","displayId":1,"x":10,"y":0,"width":5,"height":5.5},"systemAudio":true,"microphone":true})",
            R"({"source":{"type":"area","displayId":1,"x":10.0,"y":0.0,"width":5.0,"height":5.5},"systemAudio":true,"microphone":true,"audioApp":null,"title":null,"hideCursor":false,"camera":null,"recordShortcuts":false,"hideDesktopIcons":false})"},
        {"unknown members are ignored", Mode::Both,
            R"({"source":{"type":"display","displayId":1,"x":3},"systemAudio":true,"microphone":true,"extra":[1]})",
            R"({"source":{"type":"display","displayId":1},"systemAudio":true,"microphone":true,"audioApp":null,"title":null,"hideCursor":false,"camera":null,"recordShortcuts":false,"hideDesktopIcons":false})"},
        {"array form with defaults left off", Mode::Both, R"([["window",7],true,false,"com.tinyspeck.slackmacgap",null])",
            R"({"source":{"type":"window","windowId":7},"systemAudio":true,"microphone":false,"audioApp":"com.tinyspeck.slackmacgap","title":null,"hideCursor":false,"camera":null,"recordShortcuts":false,"hideDesktopIcons":false})"},
        {"every field", Mode::Both,
            R"({"source":["device","usb-1"],"systemAudio":true,"microphone":true,"audioApp":null,"title":"Demo","hideCursor":true,"camera":"cam-0","recordShortcuts":true,"hideDesktopIcons":true})",
            R"({"source":{"type":"device","deviceId":"usb-1"},"systemAudio":true,"microphone":true,"audioApp":null,"title":"Demo","hideCursor":true,"camera":"cam-0","recordShortcuts":true,"hideDesktopIcons":true})"},
        // required keys, checked after the walk in declaration order
        {"no microphone", Mode::Both, R"({"source":{"type":"none"},"systemAudio":true})",
            "serialization error: missing field `microphone`"},
        {"source first", Mode::Both, R"({"title":"x"})", "serialization error: missing field `source`"},
        {"a value error wins over a missing key", Mode::Value, R"({"microphone":"x"})",
            "serialization error: invalid type: string \"x\", expected a boolean"},
        // a defaulted boolean is not nullable
        {"null hideCursor", Mode::Both,
            R"({"source":{"type":"none"},"systemAudio":true,"microphone":true,"hideCursor":null})",
            "serialization error: invalid type: null, expected a boolean"},
        // the source
        {"capital Display", Mode::Both, R"({"source":{"type":"Display","displayId":1},"systemAudio":true,"microphone":true})",
            "serialization error: unknown variant `Display`, expected one of `display`, `window`, `device`, `area`, `none`"},
        {"display id too large", Mode::Both,
            R"({"source":{"type":"display","displayId":4294967296},"systemAudio":true,"microphone":true})",
            "serialization error: invalid value: integer `4294967296`, expected u32"},
        {"display id with a fraction", Mode::Both,
            R"({"source":{"type":"display","displayId":1.5},"systemAudio":true,"microphone":true})",
            "serialization error: invalid type: floating point `1.5`, expected u32"},
        {"negative display id", Mode::Both, R"({"source":{"type":"display","displayId":-1},"systemAudio":true,"microphone":true})",
            "serialization error: invalid value: integer `-1`, expected u32"},
        {"area without height", Mode::Both,
            R"({"source":{"type":"area","displayId":1,"x":0,"y":0,"width":5},"systemAudio":true,"microphone":true})",
            "serialization error: missing field `height`"},
        {"snake case member is unknown", Mode::Both, R"({"source":{"type":"display","display_id":1},"systemAudio":true,"microphone":true})",
            "serialization error: missing field `displayId`"},
        {"source without type", Mode::Both, R"({"source":{"displayId":1},"systemAudio":true,"microphone":true})",
            "serialization error: missing field `type`"},
        {"source not an object", Mode::Both, R"({"source":"display","systemAudio":true,"microphone":true})",
            "serialization error: invalid type: string \"display\", expected internally tagged enum CaptureSource"},
        {"short area array", Mode::Both, R"({"source":["area",1,0,0],"systemAudio":true,"microphone":true})",
            "serialization error: invalid length 3, expected struct variant CaptureSource::Area with 5 elements"},
        {"empty display array", Mode::Both, R"({"source":["display"],"systemAudio":true,"microphone":true})",
            "serialization error: invalid length 0, expected struct variant CaptureSource::Display with 1 element"},
        {"empty source array", Mode::Both, R"({"source":[],"systemAudio":true,"microphone":true})",
            "serialization error: missing field `type`"},
        // duplicates are seen only in text
        {"repeated type in text", Mode::Text,
            R"({"source":{"type":"none","type":"display"},"systemAudio":true,"microphone":true})",
            "serialization error: duplicate field `type`"},
        {"repeated member in text", Mode::Text, R"({"source":{"type":"none"},"systemAudio":true,"microphone":true,"title":"a","title":"b"})",
            "serialization error: duplicate field `title`"},
        {"repeated member as a value", Mode::Value,
            R"({"source":{"type":"none"},"systemAudio":true,"microphone":true,"title":"a","title":"b"})",
            R"({"source":{"type":"none"},"systemAudio":true,"microphone":true,"audioApp":null,"title":"b","hideCursor":false,"camera":null,"recordShortcuts":false,"hideDesktopIcons":false})"},
        // the record's own texts
        {"not an object", Mode::Both, "true", "serialization error: invalid type: boolean `true`, expected struct RecordingRequest"},
        {"four values", Mode::Both, R"([["none"],true,true,null])",
            "serialization error: invalid length 4, expected struct RecordingRequest with 9 elements"},
        {"ten values", Mode::Both, R"([["none"],true,true,null,null,false,null,false,false,1])",
            "serialization error: invalid length 10, expected struct RecordingRequest with 9 elements"},
    };
    for (const RequestCase& c : cases) {
        // The inner loop offers each row to both routes, and the check below drops the route the
        // row does not ask for.
        for (Mode mode : {Mode::Text, Mode::Value}) {
            if (c.mode != Mode::Both && c.mode != mode)
                continue;
            // Names the row and the route in a failure message, since a Both row reaches the same
            // expectation twice.
            SCOPED_TRACE(std::string(c.name) + (mode == Mode::Text ? " (text)" : " (value)"));
            auto request = mode == Mode::Text ? RecordingRequest::deserialize(c.input) : read_value(c.input);
            // A successful read is turned back into text, so defaults that were filled in show up
            // in the comparison. Errors from the text route pass through message_before_position
            // first, while those from the tree route are compared whole. That lets a Both row use
            // one expected string.
            std::string got = request  ? *json::to_text(*request)
                : mode == Mode::Text ? testing::message_before_position(request.error().display())
                                     : request.error().display();
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(RecordingRequest, ItsValueFormListsKeysInByteOrder)
{
    auto request = read_value(
        R"({"source":{"type":"area","displayId":1,"x":10,"y":0,"width":5,"height":5},"systemAudio":true,"microphone":true})");
    ASSERT_TRUE(request);
    auto tree = request->to_value();
    ASSERT_TRUE(tree);
    // Keys are sorted at both levels, so `hideCursor` precedes `hideDesktopIcons` because C sorts
    // before D. Inside the source, `type` lands after `displayId` and `height`. Reading this text
    // back therefore works only if the reader accepts the tag after other members.
    EXPECT_EQ(json::to_text(*tree),
        R"({"audioApp":null,"camera":null,"hideCursor":false,"hideDesktopIcons":false,"microphone":true,)"
        R"("recordShortcuts":false,"source":{"displayId":1,"height":5.0,"type":"area","width":5.0,"x":10.0,"y":0.0},)"
        R"("systemAudio":true,"title":null})");
    // The marker is read back from that text.
    EXPECT_EQ(RecordingRequest::deserialize(*json::to_text(*tree)), *request);
}

TEST(RecordingRequest, ANonFiniteAreaBecomesNullInTheValueForm)
{
    RecordingRequest request;
    // The values go in as display id, x, y, width and height, so the NaN lands in `x`. JSON has no
    // number for it.
    request.source = CaptureSource::Area{1, std::nan(""), 0, 5, 5};
    auto text = json::to_text(*request.to_value());
    // Looks for the one member instead of comparing the whole text, and prints the text if it is
    // not there.
    EXPECT_NE(text->find(R"("x":null)"), std::string::npos) << *text;
}

TEST(CaptureSource, ReadsEachVariantFromTextAndValue)
{
    // The id comes before the tag here, so the reader has to hold members until it knows which
    // variant they belong to.
    EXPECT_EQ(CaptureSource::deserialize(R"({"windowId":9,"type":"window"})"), CaptureSource(CaptureSource::Window{9}));
    // `displayId` means nothing to the none variant, so its value is skipped without a type check.
    // The same string would be refused for a display.
    EXPECT_EQ(CaptureSource::deserialize(R"({"type":"none","displayId":"ignored"})"), CaptureSource(CaptureSource::None{}));
    auto tree = json::parse_value(R"({"type":"device","deviceId":"iphone"})");
    // The tree is used without a check because the literal above is well formed. An edit that
    // breaks it would show up here, not as a readable parse error.
    EXPECT_EQ(CaptureSource::from_value(*tree), CaptureSource(CaptureSource::Device{"iphone"}));
    EXPECT_EQ(json::to_text(CaptureSource(CaptureSource::Device{"iphone"})), R"({"type":"device","deviceId":"iphone"})");
}

TEST(RecorderStatus, IsWrittenFlatInDeclarationOrder)
{
    // A default status still writes every key: absent values appear as null and are not left out.
    EXPECT_EQ(RecorderStatus{}.serialize(), R"({"state":"idle","recordingId":null,"kind":null,"elapsedMs":0})");
    // Parse returns a result that is dereferenced unchecked, so the id literal must stay a valid
    // UUID.
    RecorderStatus running{RecorderState::Recording, *recording::RecordingId::parse("3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c"),
        recording::RecordingKind::Screen, 1500};
    EXPECT_EQ(running.serialize(),
        R"({"state":"recording","recordingId":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","kind":"screen","elapsedMs":1500})");
    // The same object is changed in place, so the id from the first check must still appear in the
    // second.
    running.state = RecorderState::Finishing;
    running.kind = recording::RecordingKind::Call;
    // The largest unsigned 32-bit value, 2^32 - 1. It has to be printed in full and not wrap to a
    // negative number.
    running.elapsed_ms = 4294967295u;
    EXPECT_EQ(running.serialize(),
        R"({"state":"finishing","recordingId":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","kind":"call","elapsedMs":4294967295})");
}

TEST(CaptureRequestDescriptions, CarryTheirRenamesDefaultsAndDocs)
{
    describe::TypeCollection types;
    json::Codec<RecordingRequest>::describe(types);
    json::Codec<RecorderStatus>::describe(types);
    using describe::Attribute;
    std::vector<std::string> paths;
    for (const auto* type : types.types())
        paths.push_back(type->full_path());
    // Each record is followed by the named types its fields reach, in order of first use.
    // CaptureSource thus sits between the two records, and the status brings its state, id and
    // kind after it.
    EXPECT_EQ(paths, (std::vector<std::string>{"pellix_core::domain::capture::RecordingRequest",
                         "pellix_core::domain::recording::CaptureSource", "pellix_core::domain::capture::RecorderStatus",
                         "pellix_core::domain::capture::RecorderState", "pellix_core::domain::recording::RecordingId",
                         "pellix_core::domain::recording::RecordingKind"}));

    const auto& request = std::get<describe::StructShape>(types.find("pellix_core::domain::capture::RecordingRequest")->shape);
    // Guards the fixed indexes below. They follow the written order of a request: 3 is `audioApp`,
    // 5 is `hideCursor` and 6 is `camera`.
    ASSERT_EQ(request.fields.size(), 9u);
    EXPECT_EQ(request.fields[5].docs,
        " Leave the cursor out of the video and record its movement separately,\n so the editor can redraw it smoothly and zoom to clicks.");
    EXPECT_EQ(request.fields[3].attributes, (std::vector<Attribute>{{Attribute::Name::Nullable, std::nullopt}}));
    // Default without Nullable matches the reading rule in the table above: `hideCursor` may be
    // left out, but an explicit null is refused.
    EXPECT_EQ(request.fields[5].attributes, (std::vector<Attribute>{{Attribute::Name::Default, std::nullopt}}));
    // `camera` carries both markers, so it may be null and may also be missing from the end of the
    // array form. `audioApp` is only Nullable and must keep its place there.
    EXPECT_EQ(request.fields[6].attributes,
        (std::vector<Attribute>{{Attribute::Name::Nullable, std::nullopt}, {Attribute::Name::Default, std::nullopt}}));

    const auto* source = types.find("pellix_core::domain::recording::CaptureSource");
    EXPECT_EQ(source->docs, " What to capture video from.");
    // The tag is expected as the last attribute. A new attribute appended after it would break
    // this line even if the tag itself were unchanged.
    EXPECT_EQ(source->attributes.back(), (Attribute{Attribute::Name::Tag, "type"}));
    const auto& variants = std::get<describe::EnumShape>(source->shape).variants;
    // Variants keep their declaration order, the same one the unknown variant error lists, so
    // index 3 is the area and 4 is none.
    ASSERT_EQ(variants.size(), 5u);
    EXPECT_EQ(variants[3].docs, " `x`/`y`/`width`/`height` are points relative to the display's top-left.");
    // Inside a variant the rename sits on the single field, once for each direction, and spells
    // out the final JSON key.
    EXPECT_EQ(variants[3].fields[0].attributes,
        (std::vector<Attribute>{{Attribute::Name::RenameSerialize, "displayId"}, {Attribute::Name::RenameDeserialize, "displayId"}}));
    EXPECT_TRUE(variants[3].fields[1].attributes.empty()) << "x keeps its declared name";
    EXPECT_TRUE(variants[4].fields.empty());
}

} // namespace
} // namespace pellix_core::domain::capture
