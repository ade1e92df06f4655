#include "pellix_encoder/writer/sample_writer.hpp"

namespace pellix_encoder::writer {

// Defined here so the interface's vtable has one home.
SampleWriter::~SampleWriter() = default;

} // namespace pellix_encoder::writer
