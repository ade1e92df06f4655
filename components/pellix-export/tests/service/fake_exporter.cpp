/*
 * Answers the bridge's calls from one shared state instead of a real media module. A test resets
 * that state, sets the replies and passes fake_exporter_api() to the code under test; export_job
 * then records each job, waits while exports are held, reports the set fractions and answers with
 * a reply. Every access to the state takes its mutex, but the progress function is called with the
 * mutex free.
 */
#include "fake_exporter.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace pellix_export::service::testing {
namespace {

// The caller owns the copy and gives it back through release, so malloc here must stay paired with
// free there. The extra byte holds the terminating zero.
char* issued(const std::string& text)
{
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void release(char* text)
{
    std::free(text);
}

char* video_size(const char*)
{
    const std::lock_guard lock(fake_exporter().mutex);
    return fake_exporter().size_reply ? issued(*fake_exporter().size_reply) : nullptr;
}

std::string thread_name()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

std::string with_output(std::string reply, const std::string& output)
{
    const std::string marker = "@OUTPUT@";
    if (const std::size_t at = reply.find(marker); at != std::string::npos)
        reply.replace(at, marker.size(), output);
    return reply;
}

// Exports are recorded before the hold, so once wait_for_held returns true the test can already
// read the job.
char* export_job(const char* job, pellix_export_progress_fn progress, void* context)
{
    FakeExporter& fake = fake_exporter();
    std::vector<double> fractions;
    std::size_t index = 0;
    {
        std::unique_lock lock(fake.mutex);
        fake.exports.push_back(FakeExport{job, thread_name(), {}});
        // Kept as an index because another export may grow the vector and move its elements.
        index = fake.exports.size() - 1;
        if (fake.holding) {
            ++fake.held;
            fake.changed.notify_all();
            // Waiting gives up the mutex, which lets the test thread read the state and call
            // release_exports.
            fake.changed.wait(lock, [&] { return !fake.holding; });
            --fake.held;
        }
        // Copied so the loop below can run without the mutex.
        fractions = fake.fractions;
        if (fake.throws)
            throw std::runtime_error("the fake exporter broke");
    }
    bool cancelled = false;
    for (const double fraction : fractions) {
        const bool go_on = progress(fraction, context);
        const std::lock_guard lock(fake.mutex);
        fake.exports[index].answers.push_back(go_on);
        if (!go_on) {
            cancelled = true;
            break;
        }
    }
    const std::lock_guard lock(fake.mutex);
    if (cancelled)
        return issued(fake.cancelled_reply);
    if (!fake.reply)
        return nullptr;
    const std::string output = nlohmann::json::parse(job).at("output").get<std::string>();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // reply is returned.
    if (fake.writes_output)
        std::ofstream(output, std::ios::binary) << "movie";
    return issued(with_output(*fake.reply, output));
}

} // namespace

FakeExporter& fake_exporter()
{
    static FakeExporter fake;
    return fake;
}

// Call it only while no export is running, since a running one still writes to its entry in
// exports.
void reset_fake_exporter()
{
    FakeExporter& fake = fake_exporter();
    const std::lock_guard lock(fake.mutex);
    fake.size_reply = R"({"width":640,"height":360})";
    fake.fractions = {0.0, 0.5, 1.0};
    fake.cancelled_reply = R"({"error":"Export cancelled."})";
    fake.reply = R"({"path":"@OUTPUT@","warnings":[]})";
    fake.writes_output = true;
    fake.throws = false;
    fake.holding = false;
    fake.held = 0;
    fake.exports.clear();
}

pellix_macos_bridge::ffi::BridgeApi fake_exporter_api()
{
    return pellix_macos_bridge::ffi::BridgeApi{
        .string_free = &release,
        .video_size = &video_size,
        .export_job = &export_job,
    };
}

void hold_exports()
{
    const std::lock_guard lock(fake_exporter().mutex);
    fake_exporter().holding = true;
}

bool wait_for_held()
{
    std::unique_lock lock(fake_exporter().mutex);
    // The condition is checked before waiting, so an export that was held earlier is noticed too.
    return fake_exporter().changed.wait_for(lock, std::chrono::seconds(10), [] { return fake_exporter().held > 0; });
}

void release_exports()
{
    {
        const std::lock_guard lock(fake_exporter().mutex);
        fake_exporter().holding = false;
    }
    // Notified after unlocking, so the woken export can take the mutex at once.
    fake_exporter().changed.notify_all();
}

} // namespace pellix_export::service::testing
