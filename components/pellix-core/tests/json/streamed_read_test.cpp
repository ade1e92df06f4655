// The typed reader reads records straight from the text; what it makes of a text must be what
// reading the text's whole tree makes of it, values and errors alike, at any depth and in any
// order of the errors a text holds.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::json {
namespace {

using domain::recording::CaptureSource;
using domain::recording::RecordingMeta;

// What from_text once was: the whole tree first, then the record read from it.
template <class T>
JsonResult<T> read_through_tree(std::string_view text)
{
    auto tree = parse(text);
    if (!tree)
        return std::unexpected(with_position(std::move(tree).error(), text));
    return read_from_text_tree<T>(*tree, text);
}

template <class T>
void expect_as_through_tree(std::string_view text)
{
    const auto streamed = from_text<T>(text);
    const auto through_tree = read_through_tree<T>(text);
    ASSERT_EQ(streamed.has_value(), through_tree.has_value())
        << (streamed ? through_tree.error().message() : streamed.error().message());
    if (streamed)
        EXPECT_TRUE(*streamed == *through_tree);
    else
        EXPECT_EQ(streamed.error().message(), through_tree.error().message());
}

std::string recording(std::string_view inside = {})
{
    return std::string(R"({"id":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","title":"Demo","kind":"screen",)") +
           std::string(inside) + R"("createdAt":"2025-03-01T09:30:05.5Z","durationMs":1500,"bundlePath":"/x"})";
}

TEST(StreamedRead, ReadsWhatTheTreeReadsAndFailsAsItFails)
{
    const std::string good = recording();
    const std::string deep = std::string(max_depth, '[') + std::string(max_depth, ']');
    const std::string records[] = {
        "[" + good + "," + good + "]",
        "[]",
        " \xEF\xBB\xBF[" + good + "]",
        "\xEF\xBB\xBF [" + good + "]\n",
        // escaped keys and text, unknown members of every kind skipped
        R"([{"id":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","ti\u0074le":"D\u00e9mo\n\"","kind":"call",)"
        R"("createdAt":"2025-03-01T09:30:05Z","durationMs":0,"bundlePath":"/x\/y"}])",
        "[" + recording(R"("ti\u0074le":"again",)") + "]",
        "[" + recording(R"("x":{"a":[1,-2.5e3,null,true,"\ud83d\ude00",{}]},"y":[],)") + "]",
        // the array form and the object form side by side
        R"([["3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","Demo","screen","2025-03-01T09:30:05Z",1,"/x"],)" + good + "]",
        // errors of values: the first in document order, wherever it lies
        "[" + good + "," + recording(R"("title":"again",)") + "]",
        "[" + good + R"(,{"id":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c"}])",
        "[" + good + "," + recording(R"("durationMs":-1,)") + "]",
        "[" + recording(R"("kind":"film",)") + "]",
        R"([{"id":"not a uuid"}])",
        R"([{"createdAt":"yesterday","id":5}])",
        "[" + good + ",5]",
        R"({"id":1})",
        // a syntax error after an error of a value comes first, as does one inside a skipped member
        "[" + recording(R"("kind":"film",)") + ",tru]",
        "[" + recording(R"("kind":"film",)") + "]" + std::string(1, '\0'),
        "[" + recording(R"("x":)" + deep + ",") + "]",
        "[" + recording(R"("x":"\xC3",)") + "]",
        "[" + recording(R"("x":1e400,)") + "]",
        "[" + recording(R"("x":[1,],)") + "]",
        "[" + good + "] x",
        "[" + good,
        "",
    };
    for (const std::string& text : records) {
        SCOPED_TRACE(text.substr(0, 300));
        expect_as_through_tree<std::vector<RecordingMeta>>(text);
    }

    // values read from their tree (tagged enums), among values read straight from the text
    for (const char* text : {R"([{"type":"display","displayId":3},{"windowId":4,"type":"window"}])",
             R"([{"type":"display","displayId":3},{"type":"window"}])", R"([["area",1,2,3,4,5],{"type":"none"}])",
             R"([{"type":"display","displayId":3,"type":"window"}])"}) {
        SCOPED_TRACE(text);
        expect_as_through_tree<std::vector<CaptureSource>>(text);
    }
    for (const char* text : {"[null,5,255]", "[null,5,256]", "[1.5]", "[\"5\"]", "[[]]", "[{}]", "[5,", "null"}) {
        SCOPED_TRACE(text);
        expect_as_through_tree<std::vector<std::optional<std::uint8_t>>>(text);
    }
    for (const char* text : {R"([["a\n","\u00e9"],[]])", R"([["a"],"b"])", R"([["a"],[1]])", R"([[)"}) {
        SCOPED_TRACE(text);
        expect_as_through_tree<std::vector<std::vector<std::string>>>(text);
    }
}

} // namespace
} // namespace pellix_core::json
