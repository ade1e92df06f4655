#pragma once

// The graph of a TensorFlow Lite model file, read for our own interpreter. Only what the person
// model uses is accepted, each thing by name: the operations below with no fused activation, unit
// dilation and a depth multiplier of 1, float32, float16 and int32 tensors, one subgraph, and
// weights held in the file. Anything else is refused with a text naming it, never run wrongly.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pellix_core/result.hpp"

namespace pellix_bridge::vision {

enum class TensorType { Float32, Float16, Int32 };

struct ModelTensor {
    std::vector<int> shape;
    TensorType type = TensorType::Float32;
    // The constant data in the file; empty for a tensor computed at run time.
    std::span<const std::byte> data;
    std::string name;

    std::size_t element_count() const;
};

enum class OpKind {
    Conv2d,
    DepthwiseConv2d,
    Relu,
    HardSwish,
    Logistic,
    Add,
    Mul,
    Mean,
    ResizeBilinear,
    Dequantize,
    TransposeConvBias,
};

enum class Padding { Same, Valid };

struct ModelOp {
    OpKind kind = OpKind::Relu;
    std::vector<int> inputs;
    std::vector<int> outputs;
    Padding padding = Padding::Same;
    int stride_w = 1;
    int stride_h = 1;
    bool keep_dims = false;
    bool half_pixel_centers = false;
};

struct ModelGraph {
    std::vector<ModelTensor> tensors;
    std::vector<ModelOp> ops;
    int input = 0;
    int output = 0;
};

// The file is borrowed: the graph's constant data points into it. Errors are platform errors:
// "the person model is not a TensorFlow Lite file", "the person model file is damaged or cut
// short", "the person model uses an unknown operation: …", "… an unknown activation …", "… an
// unknown stride …", and the like, each naming what was found.
[[nodiscard]] pellix_core::Result<ModelGraph> read_tflite_model(std::span<const std::byte> file);

} // namespace pellix_bridge::vision
