/*
 * Refreshes the tray title from a timer that rearms itself on the given io_context, each pending
 * wait keeping the Ticker, and with it the tray and the recorder, alive after start_tray_ticker
 * has returned.
 */
#include "tray/tray_ticker.hpp"

#include <utility>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace pellix_desktop_lib::tray {
namespace {

using pellix_core::domain::capture::RecorderState;

struct Ticker : std::enable_shared_from_this<Ticker> {
    Ticker(asio::io_context& context, std::shared_ptr<Tray> tray, std::shared_ptr<pellix_capture::recorder::Recorder> recorder)
        : timer(context)
        , tray(std::move(tray))
        , recorder(std::move(recorder))
    {
    }

    void tick()
    {
        if (auto status = recorder->try_status(); status && status->state != RecorderState::Idle)
            tray->refresh(status->elapsed_ms, status->state);
        // With a deadline at 1000 ms and a wake-up at 1700, the next deadline is 1500, already
        // past, so it fires at once and the ticks stay on the 500 ms grid.
        timer.expires_at(timer.expiry() + tray_tick);
        timer.async_wait([self = shared_from_this()](const std::error_code& error) {
            if (!error)
                self->tick();
        });
    }

    asio::steady_timer timer;
    std::shared_ptr<Tray> tray;
    std::shared_ptr<pellix_capture::recorder::Recorder> recorder;
};

} // namespace

void start_tray_ticker(asio::io_context& context, std::shared_ptr<Tray> tray,
    std::shared_ptr<pellix_capture::recorder::Recorder> recorder)
{
    auto ticker = std::make_shared<Ticker>(context, std::move(tray), std::move(recorder));
    // tick counts on from the timer's expiry, so that must be a current time before the first
    // tick.
    ticker->timer.expires_at(std::chrono::steady_clock::now());
    asio::post(context, [ticker] { ticker->tick(); });
}

} // namespace pellix_desktop_lib::tray
