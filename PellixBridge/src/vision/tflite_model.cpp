/*
 * Reads a TensorFlow Lite flatbuffer into a ModelGraph: tensors with their weight bytes, operators
 * with checked settings, and the one input and output index. read_tflite_model drives it top down:
 * operator codes and buffers come first because operators and tensors refer to them by index, then
 * the tensors, then the index lists that are checked against the tensor count. A feature outside
 * the accepted set is refused with its name in the text, while an index out of range or weight
 * bytes that do not fit a shape give damaged_model_error. Weights are passed on as spans, so the
 * bytes behind them must outlive the graph.
 */
#include "vision/tflite_model.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "vision/flatbuffer.hpp"

namespace pellix_bridge::vision {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// The schema's field numbers, in the order of its tables.
namespace model_field {
// Numbers skipped in these lists belong to fields that are not read here. A wrong number would
// read another field of the same table.
constexpr int operator_codes = 1, subgraphs = 2, buffers = 4;
}
namespace code_field {
constexpr int deprecated_builtin = 0, custom = 1, builtin = 3;
}
namespace subgraph_field {
constexpr int tensors = 0, inputs = 1, outputs = 2, operators = 3;
}
namespace tensor_field {
constexpr int shape = 0, type = 1, buffer = 2, name = 3, sparsity = 6;
}
namespace operator_field {
constexpr int opcode_index = 0, inputs = 1, outputs = 2, options_type = 3, options = 4, custom_options = 5;
}
namespace buffer_field {
constexpr int data = 0, offset = 1;
}

// BuiltinOperator values.
enum Builtin : std::int64_t {
    builtin_add = 0,
    builtin_conv_2d = 3,
    builtin_depthwise_conv_2d = 4,
    builtin_dequantize = 6,
    builtin_logistic = 14,
    builtin_mul = 18,
    builtin_relu = 19,
    builtin_resize_bilinear = 23,
    // Shared by all custom operations; the string beside the code tells them apart.
    builtin_custom = 32,
    builtin_mean = 40,
    builtin_hard_swish = 117,
};

// BuiltinOptions union members.
enum OptionsType : std::int64_t {
    // Also what an operator without the options_type field reads as, since that read defaults to
    // 0.
    options_none = 0,
    options_conv_2d = 1,
    options_depthwise_conv_2d = 2,
    options_add = 11,
    options_resize_bilinear = 15,
    options_mul = 21,
    options_reducer = 27,
};

// Compared as a whole in kind_of, so a name that differs in one letter is refused as an unknown
// custom operation.
constexpr std::string_view transpose_conv_bias_name = "Convolution2DTransposeBias";

// Names of operations a model might hold that the interpreter does not run, for the refusal's text.
std::string builtin_name(std::int64_t code)
{
    // Used for error text alone, so a missing row costs only a readable name: code 150 becomes
    // "builtin operator 150". The array size is written out and must grow with a new row.
    static constexpr std::array<std::pair<std::int64_t, std::string_view>, 14> names{{
        {1, "AVERAGE_POOL_2D"},
        {2, "CONCATENATION"},
        {9, "FULLY_CONNECTED"},
        {17, "MAX_POOL_2D"},
        {21, "RELU6"},
        {22, "RESHAPE"},
        {25, "SOFTMAX"},
        {28, "TANH"},
        {34, "PAD"},
        {39, "TRANSPOSE"},
        {41, "SUB"},
        {42, "DIV"},
        {67, "TRANSPOSE_CONV"},
        {97, "RESIZE_NEAREST_NEIGHBOR"},
    }};
    for (const auto& [value, name] : names)
        if (value == code)
            return std::string(name);
    return fmt::format("builtin operator {}", code);
}

// Turns an activation code into text for a refusal: 1 gives "RELU" and 9 gives "activation 9". The
// lower bound matters because the code is read as signed and would otherwise index before the
// array.
std::string activation_name(std::int64_t code)
{
    static constexpr std::array<std::string_view, 6> names{"NONE", "RELU", "RELU_N1_TO_1", "RELU6", "TANH", "SIGN_BIT"};
    if (code >= 0 && code < static_cast<std::int64_t>(names.size()))
        return std::string(names[static_cast<std::size_t>(code)]);
    return fmt::format("activation {}", code);
}

// Builds the common error for a well-formed file that asks for something outside the accepted set;
// `what` is the category and `name` the value found.
CoreError refusal(std::string_view what, std::string_view name)
{
    return CoreError::platform(fmt::format("the person model uses an unknown {}: {}", what, name));
}

// Reads an int32 vector field. An absent field gives an empty list, not an error, so callers that
// need entries must check the size themselves.
Result<std::vector<int>> int_list(const FlatTable& table, int field)
{
    const auto elements = PELLIX_TRY(table.vector(field));
    std::vector<int> values;
    if (!elements)
        return values;
    // Only the failure of this call matters, its result is dropped; it comes before the reserve so
    // that a bad vector is reported before memory is set aside for its size.
    PELLIX_TRY(elements->bytes(4));
    values.reserve(elements->size());
    for (std::size_t index = 0; index < elements->size(); ++index)
        values.push_back(PELLIX_TRY(elements->int32(index)));
    return values;
}

// One entry of the model's operator code table; `custom` stays empty when the file gives no name.
struct OpCode {
    std::int64_t builtin = 0;
    std::string custom;
};

// Keeps the table's order, because operators name their code by its position here. An absent table
// gives an empty list, and then each operator's index fails its range check.
Result<std::vector<OpCode>> read_op_codes(const FlatTable& model)
{
    const auto codes = PELLIX_TRY(model.vector(model_field::operator_codes));
    std::vector<OpCode> result;
    if (!codes)
        return result;
    for (std::size_t index = 0; index < codes->size(); ++index) {
        const FlatTable code = PELLIX_TRY(codes->table(index));
        // Both fields default to 0, so a file that fills only one still works: 3 and an absent
        // field give 3, and 127 with 150 gives 150.
        const std::int64_t deprecated = PELLIX_TRY(code.integer(code_field::deprecated_builtin, 1, true, 0));
        const std::int64_t builtin = PELLIX_TRY(code.integer(code_field::builtin, 4, true, 0));
        const auto custom = PELLIX_TRY(code.string(code_field::custom));
        // Newer files keep codes past 127 in the second field; the larger of the two is the code.
        result.push_back(OpCode{std::max(deprecated, builtin), custom ? std::string(*custom) : std::string()});
    }
    return result;
}

// Collects a view of each buffer's bytes without copying them. Position is what tensors refer to,
// so a buffer without data still adds an empty span to keep later indices right.
Result<std::vector<std::span<const std::byte>>> read_buffers(const FlatTable& model)
{
    const auto buffers = PELLIX_TRY(model.vector(model_field::buffers));
    std::vector<std::span<const std::byte>> result;
    if (!buffers)
        return result;
    for (std::size_t index = 0; index < buffers->size(); ++index) {
        const FlatTable buffer = PELLIX_TRY(buffers->table(index));
        // An absent offset reads as 0 and passes, as does 1; a larger one places the weights
        // elsewhere in the file, where this reader does not look.
        if (PELLIX_TRY(buffer.integer(buffer_field::offset, 8, false, 0)) > 1)
            return std::unexpected(refusal("weight storage", "data outside the flatbuffer"));
        const auto data = PELLIX_TRY(buffer.vector(buffer_field::data));
        if (data)
            result.push_back(PELLIX_TRY(data->bytes(1)));
        else
            result.emplace_back();
    }
    return result;
}

// Bytes per element: 2 for Float16, and 4 for both Float32 and Int32.
std::size_t type_size(TensorType type)
{
    return type == TensorType::Float16 ? 2 : 4;
}

// Reads one tensor and ties it to its weights. Empty data is accepted and means the file holds no
// values for it, as with a tensor computed during a run.
Result<ModelTensor> read_tensor(const FlatTable& table, const std::vector<std::span<const std::byte>>& buffers)
{
    ModelTensor tensor;
    tensor.shape = PELLIX_TRY(int_list(table, tensor_field::shape));
    // Extents from 1 to 65536 pass. Zero and -1, which can stand for an unknown size, are refused,
    // so later code can count on fixed positive extents.
    for (const int extent : tensor.shape)
        if (extent < 1 || extent > 1 << 16)
            return std::unexpected(refusal("tensor shape", fmt::format("extent {}", extent)));
    switch (PELLIX_TRY(table.integer(tensor_field::type, 1, false, 0))) {
    case 0:
        tensor.type = TensorType::Float32;
        break;
    case 1:
        tensor.type = TensorType::Float16;
        break;
    case 2:
        tensor.type = TensorType::Int32;
        break;
    default:
        return std::unexpected(refusal("tensor type", fmt::format("type {}",
            PELLIX_TRY(table.integer(tensor_field::type, 1, false, 0)))));
    }
    if (PELLIX_TRY(table.has(tensor_field::sparsity)))
        return std::unexpected(refusal("tensor storage", "sparse"));
    const auto name = PELLIX_TRY(table.string(tensor_field::name));
    tensor.name = name ? std::string(*name) : std::string();
    const std::int64_t buffer = PELLIX_TRY(table.integer(tensor_field::buffer, 4, false, 0));
    // The max lets index 0, the default of an absent field, pass when the file has no buffers at
    // all; the data then stays empty. The negative test must come before the cast to an unsigned
    // type.
    if (buffer < 0 || static_cast<std::size_t>(buffer) >= std::max<std::size_t>(buffers.size(), 1))
        return std::unexpected(damaged_model_error());
    if (!buffers.empty())
        tensor.data = buffers[static_cast<std::size_t>(buffer)];
    // Kernels may then rely on the byte count: a Float16 tensor of shape 1x3x3x8 has 72 elements
    // and must bring exactly 144 bytes.
    if (!tensor.data.empty() && tensor.data.size() != tensor.element_count() * type_size(tensor.type))
        return std::unexpected(damaged_model_error());
    return tensor;
}

// Accepts only code 0, no fused activation, since ModelOp is given no place for one here; dropping
// another code silently would change the model's results.
Result<void> check_activation(std::int64_t code)
{
    if (code != 0)
        return std::unexpected(refusal("activation", activation_name(code)));
    return {};
}

// Strides of 1 and 2 pass. Callers read an absent stride as 0, so a missing value is refused here
// too.
Result<void> check_stride(std::int64_t stride)
{
    if (stride != 1 && stride != 2)
        return std::unexpected(refusal("stride", std::to_string(stride)));
    return {};
}

Result<Padding> padding_of(std::int64_t code)
{
    if (code == 0)
        return Padding::Same;
    if (code == 1)
        return Padding::Valid;
    return std::unexpected(refusal("padding", std::to_string(code)));
}

// Refuses anything but 1x1, which is also what absent fields read as. The field numbers are
// parameters because the depth multiplier shifts them by one: 4 and 5 for a plain convolution, 5
// and 6 for a depthwise one.
Result<void> check_dilation(const FlatTable& options, int width_field, int height_field)
{
    const std::int64_t width = PELLIX_TRY(options.integer(width_field, 4, true, 1));
    const std::int64_t height = PELLIX_TRY(options.integer(height_field, 4, true, 1));
    if (width != 1 || height != 1)
        return std::unexpected(refusal("dilation", fmt::format("{}x{}", width, height)));
    return {};
}

// The builtin options of one operator, checked for what it is; `op` gets the ones it keeps.
Result<void> read_options(const FlatTable& table, std::int64_t builtin, ModelOp& op)
{
    const std::int64_t type = PELLIX_TRY(table.integer(operator_field::options_type, 1, false, 0));
    const auto options = PELLIX_TRY(table.table(operator_field::options));
    // The option set must match the operator, because the field numbers used below mean something
    // else in another set. No type together with no table also passes, and each case then decides
    // whether it can do without options.
    const auto expect = [&](std::int64_t wanted) -> Result<void> {
        if (type != wanted && !(type == options_none && !options))
            return std::unexpected(refusal("operator option set", std::to_string(type)));
        return {};
    };
    switch (builtin) {
    case builtin_conv_2d:
    case builtin_depthwise_conv_2d: {
        const bool depthwise = builtin == builtin_depthwise_conv_2d;
        PELLIX_TRY(expect(depthwise ? options_depthwise_conv_2d : options_conv_2d));
        if (!options)
            return std::unexpected(refusal("stride", "none given"));
        op.padding = PELLIX_TRY(padding_of(PELLIX_TRY(options->integer(0, 1, true, 0))));
        const std::int64_t stride_w = PELLIX_TRY(options->integer(1, 4, true, 0));
        const std::int64_t stride_h = PELLIX_TRY(options->integer(2, 4, true, 0));
        // Checked while still 64 bits wide, so the casts below only ever see 1 or 2.
        PELLIX_TRY(check_stride(stride_w));
        PELLIX_TRY(check_stride(stride_h));
        op.stride_w = static_cast<int>(stride_w);
        op.stride_h = static_cast<int>(stride_h);
        if (depthwise) {
            const std::int64_t multiplier = PELLIX_TRY(options->integer(3, 4, true, 0));
            if (multiplier != 1)
                return std::unexpected(refusal("depth multiplier", std::to_string(multiplier)));
            PELLIX_TRY(check_activation(PELLIX_TRY(options->integer(4, 1, true, 0))));
            PELLIX_TRY(check_dilation(*options, 5, 6));
        } else {
            PELLIX_TRY(check_activation(PELLIX_TRY(options->integer(3, 1, true, 0))));
            PELLIX_TRY(check_dilation(*options, 4, 5));
        }
        return {};
    }
    case builtin_add:
    case builtin_mul:
        PELLIX_TRY(expect(builtin == builtin_add ? options_add : options_mul));
        if (options)
            PELLIX_TRY(check_activation(PELLIX_TRY(options->integer(0, 1, true, 0))));
        return {};
    case builtin_resize_bilinear:
        PELLIX_TRY(expect(options_resize_bilinear));
        if (options) {
            if (PELLIX_TRY(options->integer(2, 1, false, 0)) != 0)
                return std::unexpected(refusal("resize mode", "align_corners"));
            op.half_pixel_centers = PELLIX_TRY(options->integer(3, 1, false, 0)) != 0;
        }
        // Stands outside the block above so that an operator without options is judged too, by the
        // value ModelOp starts with.
        if (!op.half_pixel_centers)
            return std::unexpected(refusal("resize mode", "without half-pixel centres"));
        return {};
    case builtin_mean:
        PELLIX_TRY(expect(options_reducer));
        // Without options, keep_dims keeps the value ModelOp starts with.
        if (options)
            op.keep_dims = PELLIX_TRY(options->integer(0, 1, false, 0)) != 0;
        return {};
    // Reached by Dequantize, Logistic, Relu and HardSwish, which are accepted only without an
    // option set.
    default:
        if (type != options_none)
            return std::unexpected(refusal("operator option set", std::to_string(type)));
        return {};
    }
}

// The custom transposed convolution keeps its settings as three int32 values: padding (1 same,
// 2 valid), stride width, stride height.
Result<void> read_transpose_options(const FlatTable& table, ModelOp& op)
{
    const auto custom = PELLIX_TRY(table.vector(operator_field::custom_options));
    if (!custom)
        return std::unexpected(refusal("transposed convolution setting", "none given"));
    const auto bytes = PELLIX_TRY(custom->bytes(1));
    // Guards the copy below, which takes three values of 4 bytes each; bytes past the twelfth are
    // ignored.
    if (bytes.size() < 12)
        return std::unexpected(refusal("transposed convolution setting", fmt::format("{} bytes", bytes.size())));
    std::array<std::int32_t, 3> values{};
    // Copied rather than read through a cast pointer, since the bytes need not be aligned for
    // int32. The values are taken in the machine's own byte order.
    std::memcpy(values.data(), bytes.data(), sizeof values);
    if (values[0] == 1)
        op.padding = Padding::Same;
    else if (values[0] == 2)
        op.padding = Padding::Valid;
    else
        return std::unexpected(refusal("padding", std::to_string(values[0])));
    PELLIX_TRY(check_stride(values[1]));
    PELLIX_TRY(check_stride(values[2]));
    op.stride_w = values[1];
    op.stride_h = values[2];
    return {};
}

// Maps a file's operator code to the kinds the interpreter runs. A new kind needs a case here and,
// if it has settings, one in read_options as well.
Result<OpKind> kind_of(const OpCode& code)
{
    switch (code.builtin) {
    case builtin_add:
        return OpKind::Add;
    case builtin_conv_2d:
        return OpKind::Conv2d;
    case builtin_depthwise_conv_2d:
        return OpKind::DepthwiseConv2d;
    case builtin_dequantize:
        return OpKind::Dequantize;
    case builtin_logistic:
        return OpKind::Logistic;
    case builtin_mul:
        return OpKind::Mul;
    case builtin_relu:
        return OpKind::Relu;
    case builtin_resize_bilinear:
        return OpKind::ResizeBilinear;
    case builtin_mean:
        return OpKind::Mean;
    case builtin_hard_swish:
        return OpKind::HardSwish;
    case builtin_custom:
        if (code.custom == transpose_conv_bias_name)
            return OpKind::TransposeConvBias;
        return std::unexpected(refusal("operation", fmt::format("custom \"{}\"", code.custom)));
    default:
        return std::unexpected(refusal("operation", builtin_name(code.builtin)));
    }
}

// Makes each index usable on the tensor list without a further test. It also refuses -1,
// TensorFlow Lite's mark for an omitted optional input.
Result<void> check_indices(const std::vector<int>& indices, std::size_t tensor_count)
{
    for (const int index : indices)
        if (index < 0 || static_cast<std::size_t>(index) >= tensor_count)
            return std::unexpected(damaged_model_error());
    return {};
}

} // namespace

// Multiplies the extents, so 1x144x256x3 gives 110592. An empty shape, a scalar, gives 1.
std::size_t ModelTensor::element_count() const
{
    std::size_t count = 1;
    for (const int extent : shape)
        count *= static_cast<std::size_t>(extent);
    return count;
}

Result<ModelGraph> read_tflite_model(std::span<const std::byte> file)
{
    // The identifier follows the 4-byte root offset; the size test comes first so that the
    // comparison stays inside the file.
    if (file.size() < 8 || std::memcmp(file.data() + 4, "TFL3", 4) != 0)
        return std::unexpected(CoreError::platform("the person model is not a TensorFlow Lite file"));
    const FlatTable model = PELLIX_TRY(FlatTable::root(file));
    const std::vector<OpCode> codes = PELLIX_TRY(read_op_codes(model));
    const auto buffers = PELLIX_TRY(read_buffers(model));

    const auto subgraphs = PELLIX_TRY(model.vector(model_field::subgraphs));
    if (!subgraphs || subgraphs->size() != 1)
        return std::unexpected(refusal("graph layout", fmt::format("{} subgraphs", subgraphs ? subgraphs->size() : 0)));
    const FlatTable graph = PELLIX_TRY(subgraphs->table(0));

    ModelGraph result;
    const auto tensors = PELLIX_TRY(graph.vector(subgraph_field::tensors));
    if (!tensors)
        return std::unexpected(damaged_model_error());
    // Tensors keep the file's order, so indices in the file can be used on result.tensors
    // unchanged.
    for (std::size_t index = 0; index < tensors->size(); ++index) {
        const FlatTable tensor = PELLIX_TRY(tensors->table(index));
        result.tensors.push_back(PELLIX_TRY(read_tensor(tensor, buffers)));
    }

    const std::vector<int> inputs = PELLIX_TRY(int_list(graph, subgraph_field::inputs));
    const std::vector<int> outputs = PELLIX_TRY(int_list(graph, subgraph_field::outputs));
    // Also guarantees that inputs[0] and outputs[0] below exist, since int_list gives an empty
    // list for an absent field.
    if (inputs.size() != 1 || outputs.size() != 1)
        return std::unexpected(refusal("graph layout", fmt::format("{} inputs and {} outputs", inputs.size(), outputs.size())));
    PELLIX_TRY(check_indices(inputs, result.tensors.size()));
    PELLIX_TRY(check_indices(outputs, result.tensors.size()));
    result.input = inputs[0];
    result.output = outputs[0];

    const auto operators = PELLIX_TRY(graph.vector(subgraph_field::operators));
    if (!operators)
        return std::unexpected(damaged_model_error());
    for (std::size_t index = 0; index < operators->size(); ++index) {
        const FlatTable table = PELLIX_TRY(operators->table(index));
        // An absent field reads as 0 and so means the first operator code.
        const std::int64_t code_index = PELLIX_TRY(table.integer(operator_field::opcode_index, 4, false, 0));
        if (code_index < 0 || static_cast<std::size_t>(code_index) >= codes.size())
            return std::unexpected(damaged_model_error());
        const OpCode& code = codes[static_cast<std::size_t>(code_index)];
        ModelOp op;
        // Settled before the options are read, so an unsupported operator is refused by its own
        // name and not for its option set.
        op.kind = PELLIX_TRY(kind_of(code));
        op.inputs = PELLIX_TRY(int_list(table, operator_field::inputs));
        op.outputs = PELLIX_TRY(int_list(table, operator_field::outputs));
        PELLIX_TRY(check_indices(op.inputs, result.tensors.size()));
        PELLIX_TRY(check_indices(op.outputs, result.tensors.size()));
        // The custom operation keeps its settings in custom_options, which read_options does not
        // read. Both readers write the same padding and stride members of the op.
        if (op.kind == OpKind::TransposeConvBias)
            PELLIX_TRY(read_transpose_options(table, op));
        else
            PELLIX_TRY(read_options(table, code.builtin, op));
        result.ops.push_back(std::move(op));
    }
    return result;
}

} // namespace pellix_bridge::vision
