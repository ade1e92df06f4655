#include "devices/capture_registry.hpp"

#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include <pthread.h>

#include "pellix_core/log/log.hpp"

namespace pellix_bridge::devices {
namespace {

namespace log = pellix_core::log;

constexpr std::string_view log_target = "pellix_bridge::devices";

class Capture;

// The capture whose thread this is; null on every other thread.
thread_local const Capture* t_own_capture = nullptr;

class Capture {
public:
    Capture(std::string device_name, std::vector<std::unique_ptr<CaptureSource>> sources, SampleCallback callback)
        : m_device_name(std::move(device_name))
        , m_sources(std::move(sources))
        , m_callback(callback)
    {
    }

    ~Capture() { stop(); }

    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    void start()
    {
        for (std::size_t index = 0; index < m_sources.size(); ++index)
            m_threads.emplace_back([this, index] { run(index); });
    }

    void stop()
    {
        m_stop.request_stop();
        for (std::thread& thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
    }

    // Ends delivery without waiting: what a capture's own thread may do to itself.
    void stop_delivering() { m_stop.request_stop(); }

    bool is_own_thread() const { return t_own_capture == this; }

    const std::string& device_name() const { return m_device_name; }

private:
    void run(std::size_t index)
    {
        t_own_capture = this;
        pthread_setname_np(pthread_self(), index == 0 ? "pellix-capture" : "pellix-mic");
        std::stop_token stop = m_stop.get_token();
        CaptureSource& source = *m_sources[index];
        SampleSink sink = [this](SampleKind kind, const pellix_sample& sample) { deliver(kind, sample); };
        while (!stop.stop_requested()) {
            if (source.deliver_next(stop, sink) == SourceStep::Ended) {
                ended(index);
                return;
            }
        }
    }

    void ended(std::size_t index)
    {
        // Without pictures the capture is over; a lost microphone leaves the pictures running.
        if (index == 0)
            m_stop.request_stop();
        log::warn(log_target, index == 0 ? "capture ended by itself" : "microphone ended by itself",
            {{"device", m_device_name}});
    }

    void deliver(SampleKind kind, const pellix_sample& sample)
    {
        std::lock_guard lock(m_delivery);
        // Checked under the lock: once stop is requested, no callback starts any more.
        if (m_stop.stop_requested())
            return;
        m_callback.function(static_cast<std::int32_t>(kind), &sample, m_callback.context);
    }

    std::string m_device_name;
    std::vector<std::unique_ptr<CaptureSource>> m_sources; // each driven only by its own thread
    SampleCallback m_callback;
    std::stop_source m_stop;
    std::mutex m_delivery; // held for the length of each callback
    std::vector<std::thread> m_threads;
};

class Registry {
public:
    std::intptr_t add(std::shared_ptr<Capture> capture)
    {
        std::lock_guard lock(m_lock);
        std::intptr_t handle = m_next_handle++;
        m_captures.emplace(handle, std::move(capture));
        return handle;
    }

    void stop(std::intptr_t handle)
    {
        std::shared_ptr<Capture> capture;
        {
            std::lock_guard lock(m_lock);
            auto found = m_captures.find(handle);
            if (found == m_captures.end())
                return;
            if (found->second->is_own_thread()) {
                // Joining would wait for this very thread. The entry stays, so that a stop from
                // another thread can still join it.
                found->second->stop_delivering();
                log::warn(log_target, "capture stop refused inside its own sample callback",
                    {{"device", found->second->device_name()}, {"handle", std::to_string(handle)}});
                return;
            }
            capture = std::move(found->second);
            m_captures.erase(found);
        }
        // Outside the lock: other captures start and stop meanwhile.
        capture->stop();
    }

private:
    std::mutex m_lock; // guards both members
    std::map<std::intptr_t, std::shared_ptr<Capture>> m_captures;
    std::intptr_t m_next_handle = 1;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

std::intptr_t start_capture(
    std::string device_name, std::vector<std::unique_ptr<CaptureSource>> sources, SampleCallback callback)
{
    auto capture = std::make_shared<Capture>(std::move(device_name), std::move(sources), callback);
    capture->start();
    return registry().add(std::move(capture));
}

void stop_capture(std::intptr_t handle)
{
    registry().stop(handle);
}

} // namespace pellix_bridge::devices
