/*
 * Runs face detection on worker threads fed from a bounded queue. Each submitted frame reserves a
 * result slot and queues a job carrying that slot's number, so workers may finish in a different
 * order while the results keep the order of submission. One mutex guards queue, slots and closing
 * flag; one condition variable wakes workers, the other a caller held back by a full queue. Call
 * start, then submit per frame, then finish once, after which no worker is left to take a job.
 */
#include "vision/detection_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <opencv2/core.hpp>
#include <sched.h>

namespace pellix_bridge::vision {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

constexpr int largest_pool = 4;

struct Job {
    std::size_t index = 0;
    cv::Mat grey;
};

// With neither face nor error set, the frame showed no face or its detection is still pending.
struct Outcome {
    double t = 0;
    std::optional<FaceBox> face;
    std::optional<CoreError> error;
};

} // namespace

struct DetectionPool::State {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable room_ready;
    std::deque<Job> jobs; // guarded by mutex
    std::vector<Outcome> outcomes; // guarded by mutex
    bool closed = false; // guarded by mutex
    std::atomic<bool> failed{false};
    // Counts waiting jobs only: four workers allow eight queued frames besides the four in hand.
    std::size_t capacity = 1;
    std::vector<std::thread> workers;

    void work(FaceDetector& detector)
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                work_ready.wait(lock, [this] { return closed || !jobs.empty(); });
                // Empty after the wait means closed as well, so jobs queued before closing are
                // still done.
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            room_ready.notify_one();
            // Runs without the lock, otherwise the detections would take turns.
            auto found = detector.largest_face(job.grey);
            const std::lock_guard lock(mutex);
            // Looked up only under the lock, since a submit meanwhile may have grown the vector
            // and moved its elements.
            Outcome& outcome = outcomes[job.index];
            if (found) {
                outcome.face = *found;
            } else {
                outcome.error = std::move(found).error();
                failed = true;
            }
        }
    }

    // May run twice, from finish and again from the destructor; the second time there is no thread
    // left to join.
    void stop()
    {
        {
            const std::lock_guard lock(mutex);
            closed = true;
        }
        work_ready.notify_all();
        for (std::thread& worker : workers)
            if (worker.joinable())
                worker.join();
        workers.clear();
    }
};

Result<DetectionPool> DetectionPool::start(const std::optional<std::filesystem::path>& cascade, int workers)
{
    workers = std::clamp(workers, 1, largest_pool);
    std::vector<std::unique_ptr<FaceDetector>> detectors;
    // All detectors load before the first thread starts, so a missing cascade returns with nothing
    // to join.
    for (int index = 0; index < workers; ++index)
        detectors.push_back(std::make_unique<FaceDetector>(PELLIX_TRY(FaceDetector::load(cascade))));

    auto state = std::make_unique<State>();
    state->capacity = static_cast<std::size_t>(2 * workers);
    // The pool owns the state before threads exist, so leaving early still joins them. The state
    // stays at its heap address when the pool is moved, which keeps the workers' reference valid.
    DetectionPool pool(std::move(state));
    State& shared = *pool.m_state;
    for (std::unique_ptr<FaceDetector>& detector : detectors) {
        try {
            // The thread owns its detector from here on.
            shared.workers.emplace_back([&shared, owned = std::shared_ptr<FaceDetector>(std::move(detector))] {
                shared.work(*owned);
            });
        } catch (const std::system_error& error) {
            // Fewer workers still do the work; none cannot.
            if (shared.workers.empty())
                return std::unexpected(CoreError::platform(std::string("could not start face detection: ") + error.what()));
            break;
        }
    }
    return pool;
}

DetectionPool::DetectionPool(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

DetectionPool::DetectionPool(DetectionPool&&) noexcept = default;
DetectionPool& DetectionPool::operator=(DetectionPool&& other) noexcept
{
    if (this != &other) {
        // The old workers must be joined before their state goes: they still use it, and
        // destroying a joinable thread ends the process.
        if (m_state)
            m_state->stop();
        m_state = std::move(other.m_state);
    }
    return *this;
}

DetectionPool::~DetectionPool()
{
    if (m_state)
        m_state->stop();
}

void DetectionPool::submit(double t, const cv::Mat& grey)
{
    State& state = *m_state;
    // Copied before locking, so a large picture does not hold up the workers.
    Job job{.index = 0, .grey = grey.clone()};
    {
        std::unique_lock lock(state.mutex);
        state.room_ready.wait(lock, [&state] { return state.jobs.size() < state.capacity; });
        // Slot and job are added under one lock, which keeps slot numbers in hand-over order.
        job.index = state.outcomes.size();
        state.outcomes.push_back(Outcome{.t = t, .face = std::nullopt, .error = std::nullopt});
        state.jobs.push_back(std::move(job));
    }
    state.work_ready.notify_one();
}

bool DetectionPool::failed() const
{
    return m_state->failed.load();
}

Result<std::vector<TimedFace>> DetectionPool::finish()
{
    State& state = *m_state;
    state.stop();
    std::vector<TimedFace> faces;
    // Needs no lock, as stop has joined every worker.
    for (Outcome& outcome : state.outcomes) {
        if (outcome.error)
            return std::unexpected(std::move(*outcome.error));
        if (outcome.face)
            faces.push_back(TimedFace{outcome.t, *outcome.face});
    }
    return faces;
}

int DetectionPool::default_workers()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int processors = 0;
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        processors = CPU_COUNT(&allowed);
    // Reached when the affinity call fails; hardware_concurrency may answer 0 too, which the clamp
    // turns into one worker.
    if (processors <= 0)
        processors = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(processors, 1, largest_pool);
}

} // namespace pellix_bridge::vision
