#pragma once

// The loopback test endpoint: what the web views reach, served over HTTP on 127.0.0.1 so that a
// browser driven by the tests can talk to the real back end. It is started only when asked for,
// and every request passes the guard of request_guard.hpp first.
//   GET  /, /<page>        the pages the views show
//   POST /ipc/<command>    the command invoked as the window "X-Pellix-Label" names ("main" when
//                          none does); 200 with the JSON it resolves with, 400 with the JSON it
//                          rejects with (request_body.hpp says which bodies are read)
//   GET  /events           the events of the pages as Server-Sent Events, with those for one
//                          window only to the stream of its "X-Pellix-Label" (event_stream.hpp)
//   GET  /asset/<path>     a local file the asset scope admits, as the asset: scheme answers it;
//                          "?audio=N" the copy of a movie's audio track N alone
//   GET  /test/windows     with test views only: the shell's windows (test_views.hpp) as JSON
//   POST /test/eval        with test views only: {label, script} run in that window's view;
//                          200 with {"value": …}, 400 with the failure as a JSON string
//   GET  /test/menu        with test views only: the pop-up menu open now, {label, items}, or null
//   POST /test/menu        with test views only: {index} chooses that entry as a click does,
//                          {index: null} closes the menu unchosen; 400 with the reason when it cannot
// It runs on the main context, so invocations reach the invoke handler on the main thread, as
// the views' do. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "pellix_core/result.hpp"

typedef struct _SoupServer SoupServer;

namespace pellix_desktop_lib::bridge {
class AssetScope;
class AudioTrackCache;
class EventEmitter;
}

namespace pellix_desktop_lib::endpoint {

class EventStream;
class RequestGuard;

class TestViews;

struct EndpointServices {
    const bridge::AssetScope& assets;
    bridge::EventEmitter& events;
    // In builds with the test hooks; without, the /test/ paths are not there.
    std::shared_ptr<TestViews> views = {};
    // The copies of single audio tracks; without, "?audio=N" finds none.
    const bridge::AudioTrackCache* tracks = nullptr;
};

class TestEndpoint {
public:
    // Listens on a free port of 127.0.0.1, writes the info file (info_file.hpp) and logs a
    // warning that it is on. The services must outlive the endpoint.
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<TestEndpoint>> start(
        const std::filesystem::path& info_file, EndpointServices services);

    TestEndpoint(const TestEndpoint&) = delete;
    TestEndpoint& operator=(const TestEndpoint&) = delete;
    // Stops listening and ends every open event stream.
    ~TestEndpoint();

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>/"
    std::string url() const;

private:
    struct Private;
    TestEndpoint(SoupServer* server, std::uint16_t port, std::unique_ptr<Private> state);

    SoupServer* m_server;
    std::uint16_t m_port;
    std::unique_ptr<Private> m_state;
};

// The info file named by "--test-endpoint=<file>" among a command line's arguments (the program's
// name first); none when it is not there. An empty name is invalid input.
[[nodiscard]] pellix_core::Result<std::optional<std::filesystem::path>> test_endpoint_option(
    std::span<const char* const> arguments);

} // namespace pellix_desktop_lib::endpoint
