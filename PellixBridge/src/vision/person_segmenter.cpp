/*
 * Turns the parsed person model into a flat list of kernel calls and runs it on reused buffers.
 * load checks the shapes, copies constant weights into the plan, fuses activations into the
 * convolutions before them and assigns a buffer to each computed tensor. run repeats none of these
 * checks: it walks the steps in order and hands their pointers to the kernels. The plan is only
 * read afterwards and can be shared, while each segmenter owns its buffers. The input must be
 * written before each run, since its buffer may be reused by a later step.
 */
#include "vision/person_segmenter.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vision/tflite_model.hpp"

namespace pellix_bridge::vision {
inline namespace PELLIX_VISION_BUILD {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

CoreError layout_error(std::string_view what)
{
    return CoreError::platform(fmt::format("the person model has an unexpected layout: {}", what));
}

CoreError broadcast_refusal(const ModelTensor& left, const ModelTensor& right)
{
    return CoreError::platform(fmt::format(
        "the person model uses an unknown broadcast: [{}] with [{}]", fmt::join(left.shape, ","), fmt::join(right.shape, ",")));
}

// One operand of a step: an activation buffer, or constant data of the plan.
struct Operand {
    // Index into the segmenter's m_buffers; −1 for constant data, and for the second operand of
    // steps that take only one.
    int buffer = -1;
    const float* constant = nullptr;
};

// One kernel call with everything decided in advance. Which fields count depends on kind:
// convolutions use shape, weights and bias; Mul and Mean read only shape.input; ResizeBilinear
// reads both extents; Add and the separate activations use count.
struct Step {
    OpKind kind = OpKind::Relu;
    Activation activation = Activation::None;
    Operand first;
    Operand second;
    int output = -1;
    // Borrowed from Plan::constants, as is bias, so a step must not outlive its plan.
    const float* weights = nullptr;
    const float* bias = nullptr;
    ConvShape shape;
    std::size_t count = 0;
    // A 1×1 convolution at stride 1 runs as a matrix product.
    bool pointwise = false;
};

// Accepts only [1, height, width, channels], as the kernels have no batch dimension.
Result<Extent> image_extent(const ModelTensor& tensor)
{
    if (tensor.shape.size() != 4 || tensor.shape[0] != 1)
        return std::unexpected(layout_error(fmt::format("tensor \"{}\" is not one image", tensor.name)));
    return Extent{tensor.shape[1], tensor.shape[2], tensor.shape[3]};
}

// Same rounds up: 144 at stride 2 gives 145 / 2 = 72. Otherwise the kernel must fit inside: 144
// with kernel 3 and stride 2 gives 141 / 2 + 1 = 71. An input shorter than the kernel needs its
// own case, because −1 / 2 + 1 would give 1.
int output_size(int input, int kernel, int stride, Padding padding)
{
    if (padding == Padding::Same)
        return (input + stride - 1) / stride;
    return input < kernel ? 0 : (input - kernel) / stride + 1;
}

} // namespace

// What load works out and run reads. Segmenters made by copy share one plan, so nothing in it may
// change after load.
struct PersonSegmenter::Plan {
    std::vector<Step> steps;
    // Constant float data in the kernels' layouts; the steps point into it.
    std::deque<std::vector<float>> constants;
    // In floats, not bytes; the position is the number used in Operand::buffer and Step::output.
    std::vector<std::size_t> buffer_sizes;
    int input_buffer = -1;
    int output_buffer = -1;
};

namespace {

// Tracks which tensors are constant floats and puts their data into the plan. The graph lives only
// during load, so whatever a step needs later has to be copied into constants.
class Planner {
public:
    Planner(const ModelGraph& graph, std::deque<std::vector<float>>& constants)
        : m_graph(graph)
        , m_constants(constants)
        , m_values(graph.tensors.size())
    {
    }

    // Float data of a constant tensor; dequantised (or copied) once.
    Result<const std::vector<float>*> constant(int index)
    {
        // A tensor already stored, by dequantize or an earlier call, is returned as it is. Half
        // floats are refused below, so they reach a convolution only through a Dequantize
        // operation that came before it.
        if (m_values[static_cast<std::size_t>(index)])
            return &value(index);
        const ModelTensor& tensor = m_graph.tensors[static_cast<std::size_t>(index)];
        if (tensor.data.empty() || tensor.type != TensorType::Float32)
            return std::unexpected(layout_error(fmt::format("tensor \"{}\" is not constant float data", tensor.name)));
        std::vector<float> values(tensor.element_count());
        std::memcpy(values.data(), tensor.data.data(), values.size() * sizeof(float));
        return &store(index, std::move(values));
    }

    Result<std::vector<int>> int_constant(int index) const
    {
        const ModelTensor& tensor = m_graph.tensors[static_cast<std::size_t>(index)];
        if (tensor.data.empty() || tensor.type != TensorType::Int32)
            return std::unexpected(layout_error(fmt::format("tensor \"{}\" is not constant integers", tensor.name)));
        std::vector<int> values(tensor.element_count());
        std::memcpy(values.data(), tensor.data.data(), values.size() * sizeof(int));
        return values;
    }

    // Done at load and stored under the output tensor's index, so later operations that name this
    // tensor find ready floats and run has no such step.
    Result<void> dequantize(const ModelOp& op)
    {
        PELLIX_TRY(arity(op, 1));
        const ModelTensor& source = m_graph.tensors[static_cast<std::size_t>(op.inputs[0])];
        if (source.data.empty() || source.type != TensorType::Float16)
            return std::unexpected(layout_error("a dequantisation of data that is not constant half floats"));
        std::vector<float> values(source.element_count());
        for (std::size_t index = 0; index < values.size(); ++index) {
            std::uint16_t half = 0;
            std::memcpy(&half, source.data.data() + 2 * index, 2);
            values[index] = half_to_float(half);
        }
        if (m_graph.tensors[static_cast<std::size_t>(op.outputs[0])].element_count() != values.size())
            return std::unexpected(layout_error("a dequantisation that changes the size"));
        store(op.outputs[0], std::move(values));
        return {};
    }

    // True only after constant or dequantize has stored the tensor, not as soon as the file holds
    // data for it.
    bool is_constant(int index) const { return m_values[static_cast<std::size_t>(index)].has_value(); }

    // Weights of a convolution reordered from [cout][kh][kw][cin] to [kh][kw][cin][cout].
    const float* convolution_weights(const std::vector<float>& weights, int cout, int kh, int kw, int cin)
    {
        // For a 1×1 filter with 16 outputs and 8 inputs, the weight of output 2 and input 3 moves
        // from 2 × 8 + 3 = 19 to 3 × 16 + 2 = 50. The result gets no entry in m_values, so
        // constant still returns the file's order.
        std::vector<float> reordered(weights.size());
        for (int o = 0; o < cout; ++o)
            for (int y = 0; y < kh; ++y)
                for (int x = 0; x < kw; ++x)
                    for (int c = 0; c < cin; ++c)
                        reordered[((static_cast<std::size_t>(y) * kw + x) * cin + c) * cout + o]
                            = weights[((static_cast<std::size_t>(o) * kh + y) * kw + x) * cin + c];
        m_constants.push_back(std::move(reordered));
        return m_constants.back().data();
    }

    // Has to pass before an operation's operands are indexed.
    static Result<void> arity(const ModelOp& op, std::size_t inputs)
    {
        if (op.inputs.size() != inputs || op.outputs.size() != 1)
            return std::unexpected(layout_error("an operation with an unexpected number of operands"));
        return {};
    }

private:
    // Appending to a deque leaves its elements in place, so the references held in plan_op and the
    // pointers in the steps stay valid as more constants arrive.
    const std::vector<float>& store(int index, std::vector<float> values)
    {
        m_constants.push_back(std::move(values));
        m_values[static_cast<std::size_t>(index)] = m_constants.size() - 1;
        return m_constants.back();
    }

public:
    const std::vector<float>& value(int index) const
    {
        return m_constants[*m_values[static_cast<std::size_t>(index)]];
    }

private:
    const ModelGraph& m_graph;
    std::deque<std::vector<float>>& m_constants;
    std::vector<std::optional<std::size_t>> m_values;
};

// A step with its tensors still named by index; buffers are given afterwards.
struct Pending {
    Step step;
    // Tensor indices, −1 where there is none. The output is kept here as well because fusing can
    // still replace it.
    int first = -1;
    int second = -1;
    int output = -1;
};

// Checks one operation against what its kernel can do and fills in the step. Anything else is
// refused here, which lets the kernels go without checks.
Result<Pending> plan_op(const ModelGraph& graph, const ModelOp& op, Planner& planner)
{
    const auto tensor = [&](int index) -> const ModelTensor& { return graph.tensors[static_cast<std::size_t>(index)]; };
    Pending pending;
    Step& step = pending.step;
    step.kind = op.kind;
    pending.output = op.outputs.empty() ? -1 : op.outputs[0];
    switch (op.kind) {
    case OpKind::Conv2d:
    case OpKind::DepthwiseConv2d:
    case OpKind::TransposeConvBias: {
        PELLIX_TRY(Planner::arity(op, 3));
        const Extent in = PELLIX_TRY(image_extent(tensor(op.inputs[0])));
        const Extent out = PELLIX_TRY(image_extent(tensor(op.outputs[0])));
        const ModelTensor& filter = tensor(op.inputs[1]);
        const std::vector<float>& weights = *PELLIX_TRY(planner.constant(op.inputs[1]));
        const std::vector<float>& bias = *PELLIX_TRY(planner.constant(op.inputs[2]));
        if (filter.shape.size() != 4)
            return std::unexpected(layout_error("a filter that is not four-dimensional"));
        const int kh = filter.shape[1];
        const int kw = filter.shape[2];
        step.shape = ConvShape{in, out, kh, kw, op.stride_h, op.stride_w, 0, 0};
        step.bias = bias.data();
        pending.first = op.inputs[0];
        if (bias.size() != static_cast<std::size_t>(out.channels))
            return std::unexpected(layout_error("a bias of the wrong size"));
        if (op.kind == OpKind::TransposeConvBias) {
            if (filter.shape[0] != out.channels || filter.shape[3] != in.channels)
                return std::unexpected(layout_error("a transposed filter of the wrong size"));
            // The full spread of the input: 72 rows at stride 2 with kernel 4 give 71 × 2 + 4 =
            // 146. Same wants 72 × 2 = 144, so 2 rows are cut, 1 of them at the top; without Same
            // the output must have all 146.
            const int rows = (in.height - 1) * op.stride_h + kh;
            const int columns = (in.width - 1) * op.stride_w + kw;
            const bool same = op.padding == Padding::Same;
            if ((same && (out.height != in.height * op.stride_h || out.width != in.width * op.stride_w))
                || (!same && (out.height != rows || out.width != columns)))
                return std::unexpected(layout_error("a transposed convolution of the wrong output size"));
            step.shape.pad_top = std::max(rows - out.height, 0) / 2;
            step.shape.pad_left = std::max(columns - out.width, 0) / 2;
            step.weights = weights.data();
            return pending;
        }
        // Ties kernel, stride and padding to the output tensor, whose element count sizes the
        // buffer the kernel writes.
        if (output_size(in.height, kh, op.stride_h, op.padding) != out.height
            || output_size(in.width, kw, op.stride_w, op.padding) != out.width)
            return std::unexpected(layout_error("a convolution of the wrong output size"));
        if (op.padding == Padding::Same) {
            step.shape.pad_top = same_padding_before(in.height, out.height, kh, op.stride_h);
            step.shape.pad_left = same_padding_before(in.width, out.width, kw, op.stride_w);
        }
        if (op.kind == OpKind::DepthwiseConv2d) {
            // One filter per channel and one output per filter; the file's order
            // [1][kh][kw][channels] is already what depthwise_conv_2d reads.
            if (filter.shape[0] != 1 || filter.shape[3] != in.channels || out.channels != in.channels)
                return std::unexpected(layout_error("a depthwise filter of the wrong size"));
            step.weights = weights.data();
            return pending;
        }
        if (filter.shape[0] != out.channels || filter.shape[3] != in.channels)
            return std::unexpected(layout_error("a filter of the wrong size"));
        // Here no padding arises and each output pixel depends on one input pixel, so conv_1x1 can
        // treat the image as a plain run of pixels. The reordered weights are then [cin][cout], as
        // it expects.
        step.pointwise = kh == 1 && kw == 1 && op.stride_h == 1 && op.stride_w == 1;
        step.weights = planner.convolution_weights(weights, out.channels, kh, kw, in.channels);
        return pending;
    }
    case OpKind::Relu:
    case OpKind::HardSwish:
    case OpKind::Logistic:
        PELLIX_TRY(Planner::arity(op, 1));
        if (tensor(op.inputs[0]).shape != tensor(op.outputs[0]).shape)
            return std::unexpected(layout_error("an activation that changes the shape"));
        pending.first = op.inputs[0];
        step.count = tensor(op.outputs[0]).element_count();
        return pending;
    case OpKind::Add:
    case OpKind::Mul: {
        PELLIX_TRY(Planner::arity(op, 2));
        const ModelTensor& left = tensor(op.inputs[0]);
        const ModelTensor& right = tensor(op.inputs[1]);
        const ModelTensor& out = tensor(op.outputs[0]);
        if (op.kind == OpKind::Add) {
            if (left.shape != out.shape || right.shape != out.shape)
                return std::unexpected(broadcast_refusal(left, right));
            pending.first = op.inputs[0];
            pending.second = op.inputs[1];
            step.count = out.element_count();
            return pending;
        }
        // Only the squeeze-and-excite scale: an image times one factor per channel.
        const bool right_scales = right.shape.size() == 4 && right.shape[1] == 1 && right.shape[2] == 1;
        // The factors may stand on either side. If both operands are 1×1 images, the right one is
        // taken as the factors.
        const ModelTensor& image = right_scales ? left : right;
        const ModelTensor& factors = right_scales ? right : left;
        const Extent extent = PELLIX_TRY(image_extent(image));
        if (image.shape != out.shape || factors.shape != std::vector<int>{1, 1, 1, extent.channels})
            return std::unexpected(broadcast_refusal(left, right));
        // The image goes first whatever the file's order, since run passes first as the pixels and
        // second as the factors.
        pending.first = right_scales ? op.inputs[0] : op.inputs[1];
        pending.second = right_scales ? op.inputs[1] : op.inputs[0];
        step.shape.input = extent;
        return pending;
    }
    case OpKind::Mean: {
        PELLIX_TRY(Planner::arity(op, 2));
        const Extent in = PELLIX_TRY(image_extent(tensor(op.inputs[0])));
        const std::vector<int> axes = PELLIX_TRY(planner.int_constant(op.inputs[1]));
        // Axes 1 and 2 are height and width; with keep_dims the result stays a 1×1 image, a shape
        // Mul accepts as factors.
        if (axes != std::vector<int>{1, 2} || !op.keep_dims
            || tensor(op.outputs[0]).shape != std::vector<int>{1, 1, 1, in.channels})
            return std::unexpected(layout_error("a mean over other axes than the image's rows and columns"));
        pending.first = op.inputs[0];
        step.shape.input = in;
        return pending;
    }
    case OpKind::ResizeBilinear: {
        PELLIX_TRY(Planner::arity(op, 2));
        const Extent in = PELLIX_TRY(image_extent(tensor(op.inputs[0])));
        const Extent out = PELLIX_TRY(image_extent(tensor(op.outputs[0])));
        const std::vector<int> size = PELLIX_TRY(planner.int_constant(op.inputs[1]));
        if (size != std::vector<int>{out.height, out.width} || out.channels != in.channels)
            return std::unexpected(layout_error("a resize to another size than its output's"));
        pending.first = op.inputs[0];
        step.shape.input = in;
        step.shape.output = out;
        return pending;
    }
    // load handles these before it calls plan_op, so one arriving here ends in the error below.
    case OpKind::Dequantize:
        break;
    }
    return std::unexpected(layout_error("an operation out of place"));
}

} // namespace

// The stages build on each other: plan the operations in file order, fuse, note last uses, assign
// buffers. Fusing must come before the last uses, as it changes the step numbers and drops
// tensors. The first failure ends loading, and no half-built plan gets out.
Result<PersonSegmenter> PersonSegmenter::load(std::span<const std::byte> file)
{
    const ModelGraph graph = PELLIX_TRY(read_tflite_model(file));
    const ModelTensor& input = graph.tensors[static_cast<std::size_t>(graph.input)];
    const ModelTensor& output = graph.tensors[static_cast<std::size_t>(graph.output)];
    if (input.shape != std::vector<int>{1, input_height, input_width, 3} || input.type != TensorType::Float32
        || output.shape != std::vector<int>{1, input_height, input_width, 1} || output.type != TensorType::Float32)
        return std::unexpected(layout_error("its input or output is not a 256×144 image"));

    auto plan = std::make_shared<Plan>();
    Planner planner(graph, plan->constants);
    std::vector<Pending> pending;
    for (const ModelOp& op : graph.ops) {
        if (op.kind == OpKind::Dequantize) {
            PELLIX_TRY(planner.dequantize(op));
            continue;
        }
        pending.push_back(PELLIX_TRY(plan_op(graph, op, planner)));
    }

    // Consumers of every tensor, to fuse an activation into the convolution before it.
    std::vector<int> uses(graph.tensors.size(), 0);
    for (const Pending& item : pending)
        for (const int index : {item.first, item.second})
            if (index >= 0)
                ++uses[static_cast<std::size_t>(index)];
    std::vector<Pending> fused;
    for (std::size_t index = 0; index < pending.size(); ++index) {
        Pending item = pending[index];
        const bool convolution = item.step.kind == OpKind::Conv2d || item.step.kind == OpKind::DepthwiseConv2d;
        // The raw sums may disappear only if nothing else reads them: they have a single use and
        // are not the model's own output, which the count does not include.
        if (convolution && index + 1 < pending.size() && item.output != graph.output
            && uses[static_cast<std::size_t>(item.output)] == 1) {
            const Pending& next = pending[index + 1];
            if (next.first == item.output && (next.step.kind == OpKind::Relu || next.step.kind == OpKind::HardSwish)) {
                item.step.activation = next.step.kind == OpKind::Relu ? Activation::Relu : Activation::HardSwish;
                // The convolution now writes the activation's tensor, and advancing index drops
                // the activation step.
                item.output = next.output;
                ++index;
            }
        }
        fused.push_back(item);
    }

    // Buffers: a tensor takes a free buffer (or a new one) when it is made and gives it back after
    // its last use.
    std::vector<std::size_t> last_use(graph.tensors.size(), 0);
    for (std::size_t index = 0; index < fused.size(); ++index)
        for (const int tensor : {fused[index].first, fused[index].second})
            if (tensor >= 0)
                last_use[static_cast<std::size_t>(tensor)] = index;
    std::vector<int> buffer_of(graph.tensors.size(), -1);
    std::vector<int> free_buffers;
    const auto acquire = [&](int tensor) {
        const std::size_t size = graph.tensors[static_cast<std::size_t>(tensor)].element_count();
        auto best = free_buffers.end();
        // Best fit: with free buffers of 400, 100 and 200 floats and 150 wanted, 400 is picked
        // first, 100 is too small, and 200 replaces 400. A buffer never grows, so without a fit a
        // new one is added.
        for (auto it = free_buffers.begin(); it != free_buffers.end(); ++it)
            if (best == free_buffers.end() || plan->buffer_sizes[static_cast<std::size_t>(*it)]
                    < plan->buffer_sizes[static_cast<std::size_t>(*best)])
                if (plan->buffer_sizes[static_cast<std::size_t>(*it)] >= size)
                    best = it;
        int buffer;
        if (best != free_buffers.end()) {
            buffer = *best;
            free_buffers.erase(best);
        } else {
            buffer = static_cast<int>(plan->buffer_sizes.size());
            plan->buffer_sizes.push_back(size);
        }
        buffer_of[static_cast<std::size_t>(tensor)] = buffer;
        return buffer;
    };
    plan->input_buffer = acquire(graph.input);
    // Constants point straight into the plan. A computed tensor must already have a buffer, so the
    // file has to make its tensors before it uses them.
    const auto operand = [&](int tensor) -> Result<Operand> {
        if (tensor < 0)
            return Operand{};
        if (planner.is_constant(tensor))
            return Operand{-1, planner.value(tensor).data()};
        const int buffer = buffer_of[static_cast<std::size_t>(tensor)];
        if (buffer < 0)
            return std::unexpected(layout_error("a tensor used before it is made"));
        return Operand{buffer, nullptr};
    };
    for (std::size_t index = 0; index < fused.size(); ++index) {
        Pending& item = fused[index];
        item.step.first = PELLIX_TRY(operand(item.first));
        item.step.second = PELLIX_TRY(operand(item.second));
        if (item.step.first.buffer < 0)
            return std::unexpected(layout_error("an operation on constant data"));
        // Entries of buffer_of are never cleared, so this also refuses a step that writes to the
        // model's input.
        if (buffer_of[static_cast<std::size_t>(item.output)] >= 0)
            return std::unexpected(layout_error("a tensor made twice"));
        // Taken before the operands are given back, so a step never writes into a buffer it is
        // reading; the convolutions depend on that.
        item.step.output = acquire(item.output);
        // The model's output is never given back, so no later step overwrites it. The search in
        // free_buffers keeps x + x from returning one buffer twice, which would let two live
        // tensors share it.
        for (const int tensor : {item.first, item.second})
            if (tensor >= 0 && tensor != graph.output && !planner.is_constant(tensor)
                && last_use[static_cast<std::size_t>(tensor)] == index
                && std::find(free_buffers.begin(), free_buffers.end(), buffer_of[static_cast<std::size_t>(tensor)])
                    == free_buffers.end())
                free_buffers.push_back(buffer_of[static_cast<std::size_t>(tensor)]);
        plan->steps.push_back(item.step);
    }
    plan->output_buffer = buffer_of[static_cast<std::size_t>(graph.output)];
    if (plan->output_buffer < 0)
        return std::unexpected(layout_error("the output is never made"));
    return PersonSegmenter(std::move(plan));
}

// Allocates buffers of its own to the plan's sizes.
PersonSegmenter::PersonSegmenter(std::shared_ptr<const Plan> plan)
    : m_plan(std::move(plan))
{
    m_buffers.reserve(m_plan->buffer_sizes.size());
    for (const std::size_t size : m_plan->buffer_sizes)
        m_buffers.emplace_back(size);
}

// A segmenter moved from has given up its plan; input, run and copy must not be called on it.
PersonSegmenter::PersonSegmenter(PersonSegmenter&&) noexcept = default;
PersonSegmenter& PersonSegmenter::operator=(PersonSegmenter&&) noexcept = default;
PersonSegmenter::~PersonSegmenter() = default;

// Shares weights and steps but gets fresh buffers, so both can run at the same time; input already
// written is not carried over.
PersonSegmenter PersonSegmenter::copy() const
{
    return PersonSegmenter(m_plan);
}

std::span<float> PersonSegmenter::input()
{
    return {m_buffers[static_cast<std::size_t>(m_plan->input_buffer)].data(),
        static_cast<std::size_t>(input_width) * input_height * 3};
}

// The result points into a buffer that the next run, or writing the next input, may overwrite, so
// it has to be read before either.
std::span<const float> PersonSegmenter::run()
{
    const auto data = [&](const Operand& operand) -> const float* {
        return operand.constant != nullptr ? operand.constant
                                           : m_buffers[static_cast<std::size_t>(operand.buffer)].data();
    };
    for (const Step& step : m_plan->steps) {
        const float* first = data(step.first);
        float* out = m_buffers[static_cast<std::size_t>(step.output)].data();
        const Extent& in = step.shape.input;
        const std::size_t pixels = static_cast<std::size_t>(in.height) * static_cast<std::size_t>(in.width);
        switch (step.kind) {
        case OpKind::Conv2d:
            if (step.pointwise)
                conv_1x1(first, pixels, in.channels, step.weights, step.bias, step.shape.output.channels,
                    step.activation, out);
            else
                conv_2d(first, step.shape, step.weights, step.bias, step.activation, out);
            break;
        case OpKind::DepthwiseConv2d:
            depthwise_conv_2d(first, step.shape, step.weights, step.bias, step.activation, out);
            break;
        case OpKind::TransposeConvBias:
            transpose_conv_2d(first, step.shape, step.weights, step.bias, out);
            break;
        case OpKind::Relu:
        case OpKind::HardSwish:
        case OpKind::Logistic: {
            // Activations that were not fused end up here. Their kernels work in place, and a
            // later step may still need the operand, so the values are copied first.
            std::copy(first, first + step.count, out);
            const std::span<float> values(out, step.count);
            if (step.kind == OpKind::Relu)
                relu(values);
            else if (step.kind == OpKind::HardSwish)
                hard_swish(values);
            else
                logistic(values);
            break;
        }
        case OpKind::Add:
            add(first, data(step.second), step.count, out);
            break;
        case OpKind::Mul:
            multiply_channels(first, pixels, in.channels, data(step.second), out);
            break;
        case OpKind::Mean:
            mean_channels(first, pixels, in.channels, out);
            break;
        case OpKind::ResizeBilinear:
            resize_bilinear(first, step.shape.input, step.shape.output, out);
            break;
        case OpKind::Dequantize:
            break;
        }
    }
    return {m_buffers[static_cast<std::size_t>(m_plan->output_buffer)].data(),
        static_cast<std::size_t>(input_width) * input_height};
}

} // namespace PELLIX_VISION_BUILD
} // namespace pellix_bridge::vision
