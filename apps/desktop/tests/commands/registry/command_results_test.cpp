/*
 * Checks the answer side of the real command list at the level of types instead of shortened text.
 * The tests describe the commands into a fresh type collection, then look at both halves: the
 * result that a command names, and the entry that the collection holds for that type. Together
 * they pin how fallible, plain and absent answers differ, how generic types get one entry per set
 * of arguments, and at which full path a type is registered.
 */
#include <gtest/gtest.h>

#include <map>

#include "commands/registry/command_bindings.hpp"
#include "pellix_core/describe/describe_json.hpp"

namespace pellix_desktop_lib::commands::registry {
namespace {

using pellix_core::describe::DataType;
using pellix_core::describe::EnumShape;
using pellix_core::describe::NamedType;
using pellix_core::describe::Primitive;
using pellix_core::describe::TypeCollection;

const char* const command_error = "pellix_desktop_lib::error::CommandError";

// Builds the expected type of a fallible answer: the success type first, CommandError second. The
// order matters, as the entry's arguments are read by position below.
DataType result_of(DataType ok)
{
    return DataType::reference("std::result::Result", {std::move(ok), DataType::reference(command_error)});
}

// Keeps the descriptions together with the collection they were described into, because a result
// refers to its types by path and the entries are looked up there.
struct Described {
    TypeCollection types;
    std::vector<CommandDescription> commands;

    // Returns a reference into this object, so the Described has to outlive it. An unknown name
    // throws, which fails the test at once instead of comparing against an empty description.
    const CommandDescription& command(std::string_view name) const
    {
        for (const CommandDescription& command : commands) {
            if (command.name == name)
                return command;
        }
        throw std::out_of_range(std::string(name));
    }
};

Described described()
{
    Described all;
    all.commands = *command_bindings(all.types);
    return all;
}

TEST(CommandResults, CommandsOfOneAnswerShareOneResultEntry)
{
    const Described all = described();
    const DataType recorder = result_of(DataType::reference("pellix_core::domain::capture::RecorderStatus"));
    EXPECT_EQ(all.command("pause_recording").result, recorder);
    EXPECT_EQ(all.command("resume_recording").result, recorder);

    std::map<std::string, int> by_answer;
    for (const CommandDescription& command : all.commands)
        ++by_answer[std::string(answer_name(command.answer))];
    // The counts add up to 67, one for each command, so adding a command or changing its kind of
    // answer means changing a number here.
    EXPECT_EQ(by_answer, (std::map<std::string, int>{{"value", 12}, {"nothing", 7}, {"result", 48}}));

    // Counts commands that can fail but have no value to give. Those that answer nothing hold an
    // empty optional, which doesn't equal this type and is not counted.
    int with_nothing = 0;
    for (const CommandDescription& command : all.commands)
        with_nothing += command.result == result_of(DataType::unit());
    EXPECT_EQ(with_nothing, 22);

    // One entry per instantiation, each the generic Ok/Err choice with its arguments.
    int results = 0;
    for (const NamedType* type : all.types.types()) {
        // The full path leaves out the type arguments, so it is the same for each instantiation of
        // Result; the key includes them.
        if (type->full_path() != "std::result::Result")
            continue;
        ++results;
        EXPECT_EQ(type->generics, (std::vector<std::string>{"T", "E"}));
        EXPECT_EQ(type->arguments.at(1), DataType::reference(command_error));
    }
    // Of the 48 fallible commands, 22 share the entry for (). The other 26 have 23 distinct types,
    // since RecorderStatus, Vec<string> and Vec<ClipSegment> are each answered twice: 23 + 1 = 24.
    EXPECT_EQ(results, 24) << "one per distinct T";
    // The lookup key is the type's text with full paths and arguments, so the text of the expected
    // type finds its entry.
    const NamedType* unit_result = all.types.find(pellix_core::describe::type_text(result_of(DataType::unit())));
    ASSERT_NE(unit_result, nullptr);
    EXPECT_EQ(unit_result->docs, "");
    EXPECT_TRUE(unit_result->attributes.empty());
    const auto& variants = std::get<EnumShape>(unit_result->shape).variants;
    ASSERT_EQ(variants.size(), 2u);
    const std::pair<const char*, const char*> expected[] = {{"Ok", "T"}, {"Err", "E"}};
    for (std::size_t at = 0; at < 2; ++at) {
        SCOPED_TRACE(expected[at].first);
        EXPECT_EQ(variants[at].name, expected[at].first);
        EXPECT_EQ(variants[at].docs, "");
        EXPECT_TRUE(variants[at].positional);
        EXPECT_TRUE(variants[at].attributes.empty());
        ASSERT_EQ(variants[at].fields.size(), 1u);
        // The variants refer to the parameters T and E, not to () and CommandError. The concrete
        // types are in the entry's arguments, so the shape is the same whichever types are filled
        // in.
        EXPECT_EQ(variants[at].fields[0].type, DataType::generic(expected[at].second));
    }
}

TEST(CommandResults, NothingIsNotAResultOfTheEmptyTuple)
{
    const Described all = described();
    for (const char* name : {"confirm_countdown", "cancel_countdown", "stop_recording", "close_capture_bar",
             "cancel_area_selection", "dismiss_call_prompt", "cancel_export"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(all.command(name).answer, AnswerKind::Nothing);
        EXPECT_EQ(all.command(name).result, std::nullopt);
    }
    // The contrast to the commands above: it has no value to return either, but it can fail, so it
    // has a result type.
    EXPECT_EQ(all.command("restart_to_update").result, result_of(DataType::unit()));
}

TEST(CommandResults, PlainValuesHaveNoErrorSide)
{
    const Described all = described();
    const DataType boolean = DataType::primitive(Primitive::Bool);
    EXPECT_EQ(all.command("open_permission_settings").result, boolean);
    EXPECT_EQ(all.command("is_transcribing").result, boolean);
    // The same bool, but wrapped, because this command can fail and the two above can't.
    EXPECT_EQ(all.command("toggle_speaker_notes").result, result_of(boolean));
    EXPECT_EQ(all.command("exporting_recording").result,
        DataType::optional(DataType::reference("pellix_core::domain::recording::RecordingId")));
}

TEST(CommandResults, SpeechSpansAreAListOfPairsOfU32)
{
    const Described all = described();
    const DataType u32 = DataType::primitive(Primitive::U32);
    const DataType spans = DataType::reference("std::vec::Vec", {DataType::tuple({u32, u32})});
    EXPECT_EQ(all.command("speech_spans").result, result_of(spans));
    // The key holds the concrete pair, while the parameter list below still names the plain T.
    const NamedType* list = all.types.find("std::vec::Vec<(u32, u32)>");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->generics, std::vector<std::string>{"T"});
    EXPECT_TRUE(std::holds_alternative<pellix_core::describe::BuiltinShape>(list->shape));
}

TEST(CommandResults, EachNamedTypeIsOneEntryAtItsFullPath)
{
    const Described all = described();
    // Counts by key, not by full path, because generic types rightly have several entries under
    // one path.
    std::map<std::string, int> entries;
    for (const NamedType* type : all.types.types())
        ++entries[type->key()];
    for (const auto& [key, count] : entries)
        EXPECT_EQ(count, 1) << key;

    // None of these is generic, so the path alone is the whole key and can be passed to find.
    const char* const paths[] = {
        "pellix_desktop_lib::commands::system::AppInfo",
        "pellix_desktop_lib::error::CommandError",
        "pellix_desktop_lib::commands::backgrounds::Wallpaper",
        "pellix_desktop_lib::commands::calls::ActiveCall",
        "pellix_desktop_lib::commands::transcripts::SpeechLanguages",
        "pellix_desktop_lib::events::AreaSelected",
        "pellix_desktop_lib::calls::CallRecordingMode",
        "pellix_desktop_lib::updates::UpdateStatus",
        "pellix_core::config::AppSettings",
        "pellix_core::domain::permission::PermissionStatus",
        "pellix_core::domain::permission::PermissionKind",
        "pellix_core::domain::permission::PermissionState",
        "pellix_core::domain::recording::RecordingId",
        "pellix_core::domain::recording::RecordingMeta",
        "pellix_core::domain::capture::CaptureTargets",
        "pellix_core::domain::capture::RecordingRequest",
        "pellix_core::domain::capture::RecorderStatus",
        "pellix_core::domain::capture::DisplayInfo",
        "pellix_core::domain::transcript::SearchHit",
        "pellix_core::domain::transcript::Transcript",
        "pellix_core::domain::transcript::CaptionTrack",
        "pellix_core::domain::editor::EditorState",
        "pellix_core::domain::editor::EditorProject",
        "pellix_core::domain::editor::PreviewPlan",
        "pellix_core::domain::editor::ZoomRegion",
        "pellix_core::domain::editor::ClipSegment",
        "pellix_core::domain::editor::Music",
        "pellix_core::domain::editor::CursorSprite",
        "pellix_core::domain::export::ExportSettings",
    };
    for (const char* path : paths)
        EXPECT_NE(all.types.find(path), nullptr) << path;

    // The registry's JSON form shows each entry with its key, parameters and arguments.
    auto text = pellix_core::json::to_text(pellix_core::describe::to_node(all.types));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("key":"std::result::Result<(), pellix_desktop_lib::error::CommandError>")"),
        std::string::npos);
    // Shows that the pair keeps its structure in the JSON, as a tuple of two primitives, and is
    // not flattened into the text "(u32, u32)" used in keys.
    EXPECT_NE(text->find(R"({"tuple":[{"primitive":"u32"},{"primitive":"u32"}]})"), std::string::npos);
}

} // namespace
} // namespace pellix_desktop_lib::commands::registry
