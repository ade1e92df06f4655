#include "mixer/fft.hpp"

#include <cstdlib>
#include <limits>
#include <mutex>

#include <fftw3.h>
#include <fmt/format.h>

namespace pellix_bridge::mixer {

namespace {

std::mutex& planner_lock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

struct ComplexTransform::Plan {
    fftwf_plan plan = nullptr;

    ~Plan()
    {
        std::lock_guard guard(planner_lock());
        fftwf_destroy_plan(plan);
    }
};

ComplexTransform::ComplexTransform(std::size_t length, std::unique_ptr<Plan> plan)
    : m_length(length)
    , m_plan(std::move(plan))
{
}

ComplexTransform::ComplexTransform(ComplexTransform&&) noexcept = default;
ComplexTransform& ComplexTransform::operator=(ComplexTransform&&) noexcept = default;
ComplexTransform::~ComplexTransform() = default;

pellix_core::Result<ComplexTransform> ComplexTransform::create(std::size_t length, Direction direction)
{
    if (length == 0 || length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::unexpected(pellix_core::CoreError::invalid_input(fmt::format("transform of {} points", length)));
    auto plan = std::make_unique<Plan>();
    std::lock_guard guard(planner_lock());
    // Planning with ESTIMATE does not touch the arrays, but FFTW wants real ones of the right kind:
    // out of place, and UNALIGNED so that any array may be given to the plan later.
    auto* input = fftwf_alloc_complex(length);
    auto* output = fftwf_alloc_complex(length);
    if (input != nullptr && output != nullptr)
        plan->plan = fftwf_plan_dft_1d(static_cast<int>(length), input, output,
            direction == Direction::Forward ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
    fftwf_free(input);
    fftwf_free(output);
    if (plan->plan == nullptr)
        return std::unexpected(pellix_core::CoreError::platform(fmt::format("fftwf_plan_dft_1d: no plan for {} points", length)));
    return ComplexTransform(length, std::move(plan));
}

ComplexTransform ComplexTransform::planned_or_abort(std::size_t length, Direction direction)
{
    // Short of memory running out, which ends the process anyway, FFTW always plans a power of two.
    auto transform = create(length, direction);
    if (!transform)
        std::abort();
    return std::move(*transform);
}

const ComplexTransform& ComplexTransform::shared_1024(Direction direction)
{
    static const ComplexTransform forward = planned_or_abort(1024, Direction::Forward);
    static const ComplexTransform inverse = planned_or_abort(1024, Direction::Inverse);
    return direction == Direction::Forward ? forward : inverse;
}

void ComplexTransform::run(std::span<const Complex> input, std::span<Complex> output) const
{
    // std::complex<float> has fftwf_complex's layout; the out-of-place plan keeps its input.
    fftwf_execute_dft(m_plan->plan,
        reinterpret_cast<fftwf_complex*>(const_cast<Complex*>(input.data())),
        reinterpret_cast<fftwf_complex*>(output.data()));
}

} // namespace pellix_bridge::mixer
