#pragma once

// An answer that comes later, on whatever thread finishes the work: what an asynchronous
// command's handler gives back when its work runs elsewhere (run_on_blocking_pool). Nothing
// runs until `then` is called; the function given to `then` is called exactly once.
//
// Move-only in spirit: `then` consumes it, and a Deferred dropped without `then` does nothing.

#include <functional>
#include <utility>

namespace pellix_desktop_lib::commands::frame {

template <class T>
class Deferred {
public:
    using Settle = std::function<void(T)>;
    using Start = std::function<void(Settle)>;

    explicit Deferred(Start start)
        : m_start(std::move(start))
    {
    }

    // Starts the work; `settle` receives its outcome once, possibly before this returns.
    void then(Settle settle) &&
    {
        Start start = std::exchange(m_start, {});
        start(std::move(settle));
    }

private:
    Start m_start;
};

template <class T>
inline constexpr bool is_deferred = false;
template <class T>
inline constexpr bool is_deferred<Deferred<T>> = true;

} // namespace pellix_desktop_lib::commands::frame
