#pragma once

// The step every asynchronous command shares: its work handed to the runtime's pool for work
// that blocks (disk, media, the native module), and its outcome answered when the work is done,
// without a runtime thread waiting for it meanwhile.
//
//   return run_on_blocking_pool(pool, cmd::load_editor::name, [renderer = state.renderer, id] {
//       return renderer->editor_state(id);
//   });
//
// The closure owns everything the work needs (decoded arguments, shared handles of the
// application); it runs on a pool thread and returns a Result. A core error becomes the
// command's CommandError with its display text. A closure that throws answers "platform error:
// blocking task {command} failed: {what}"; one the pool drops without running it (the runtime
// ending at quit) answers "platform error: blocking task {command} was cancelled".

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/frame/deferred.hpp"
#include "error/command_error.hpp"
#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::commands::frame {

// The runtime's pool for blocking work, as the commands reach it: a way to submit a closure.
class BlockingPool {
public:
    using Submit = std::function<void(std::function<void()>)>;

    explicit BlockingPool(Submit submit)
        : m_submit(std::move(submit))
    {
    }

    // Runs `work` later on a pool thread, or drops it unrun when the pool ends first.
    void submit(std::function<void()> work) const { m_submit(std::move(work)); }

private:
    Submit m_submit;
};

// "blocking task {command} failed: {what}" and "blocking task {command} was cancelled", as
// platform errors.
pellix_core::CoreError blocking_task_failed(std::string_view command, std::string_view what);
pellix_core::CoreError blocking_task_cancelled(std::string_view command);

namespace detail {

// Submits `compute` to the pool. After it returns normally `deliver` runs on the same thread;
// when it throws, or the pool drops it unrun, `fail` gets the platform error instead. Exactly
// one of `deliver` and `fail` runs, once.
void start_blocking(const BlockingPool& pool, std::string command, std::function<void()> compute,
    std::function<void()> deliver, std::function<void(pellix_core::CoreError)> fail);

} // namespace detail

template <class Work>
auto run_on_blocking_pool(const BlockingPool& pool, std::string_view command, Work work)
{
    using Outcome = std::invoke_result_t<Work&>;
    using T = typename Outcome::value_type;
    using Answer = std::expected<T, error::CommandError>;
    static_assert(std::is_same_v<Outcome, pellix_core::Result<T>>, "the work must return a pellix_core::Result");

    // Held by pointer, so that a closure owning what cannot be copied still travels.
    auto held = std::make_shared<Work>(std::move(work));
    return Deferred<Answer>(
        [pool, command = std::string(command), held = std::move(held)](typename Deferred<Answer>::Settle settle) {
            struct Shared {
                std::shared_ptr<Work> work;
                typename Deferred<Answer>::Settle settle;
                std::optional<Outcome> outcome;
            };
            auto shared = std::make_shared<Shared>(Shared{held, std::move(settle), std::nullopt});
            detail::start_blocking(
                pool, command, [shared] { shared->outcome.emplace((*shared->work)()); },
                [shared] {
                    Outcome& outcome = *shared->outcome;
                    if (!outcome)
                        shared->settle(std::unexpected(error::command_error_from_core(outcome.error())));
                    else if constexpr (std::is_void_v<T>)
                        shared->settle(Answer{});
                    else
                        shared->settle(Answer(std::move(*outcome)));
                },
                [shared](pellix_core::CoreError failure) {
                    shared->settle(std::unexpected(error::command_error_from_core(failure)));
                });
        });
}

} // namespace pellix_desktop_lib::commands::frame
