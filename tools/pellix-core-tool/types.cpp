#include "types.hpp"

#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/domain/transcript_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core_tool {
namespace {

namespace json = pellix_core::json;
using pellix_core::Result;

template <class T>
Result<std::string> round_trip(std::string_view input, ReadMode mode, Output output)
{
    auto value = mode == ReadMode::Text ? json::from_text<T>(input) : json::from_value_text<T>(input);
    if (!value)
        return std::unexpected(std::move(value).error());
    if (output == Output::SortedValue) {
        auto tree = PELLIX_TRY(json::to_value(*value));
        return json::to_text(tree);
    }
    return json::to_text(*value, output == Output::Pretty ? json::Layout::Pretty : json::Layout::Compact);
}

template <class T>
ToolType entry()
{
    return {round_trip<T>, [](pellix_core::describe::TypeCollection& types) { json::Codec<T>::describe(types); }};
}

} // namespace

const std::map<std::string, ToolType, std::less<>>& tool_types()
{
    using namespace pellix_core::domain;
    static const std::map<std::string, ToolType, std::less<>> types{
        {"RecordingId", entry<recording::RecordingId>()},
        {"RecordingKind", entry<recording::RecordingKind>()},
        {"RecordingMeta", entry<recording::RecordingMeta>()},
        {"SearchHit", entry<transcript::SearchHit>()},
    };
    return types;
}

} // namespace pellix_core_tool
