#pragma once

// Unscaled complex discrete Fourier transforms on FFTW's single precision. Plans are made with
// FFTW_ESTIMATE, so the same length always gives the same plan and the same results from run to
// run, and made under one lock, since FFTW's planner is not reentrant; executing a plan is.

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

using Complex = std::complex<float>;

enum class Direction {
    // e^(−2πi·jk/n)
    Forward,
    // e^(+2πi·jk/n), not divided by n
    Inverse,
};

class ComplexTransform {
public:
    // The process's shared 1024-point transforms, made once.
    static const ComplexTransform& shared_1024(Direction direction);

    // A transform of its own of any length from 1 up; a plan FFTW cannot make fails with a
    // platform error.
    [[nodiscard]] static pellix_core::Result<ComplexTransform> create(std::size_t length, Direction direction);

    ComplexTransform(ComplexTransform&&) noexcept;
    ComplexTransform& operator=(ComplexTransform&&) noexcept;
    ~ComplexTransform();

    std::size_t length() const { return m_length; }

    // `input` and `output` hold length() values each and are different arrays; `input` is kept.
    void run(std::span<const Complex> input, std::span<Complex> output) const;

private:
    struct Plan;
    static ComplexTransform planned_or_abort(std::size_t length, Direction direction);
    ComplexTransform(std::size_t length, std::unique_ptr<Plan> plan);

    std::size_t m_length;
    std::unique_ptr<Plan> m_plan;
};

} // namespace pellix_bridge::mixer
