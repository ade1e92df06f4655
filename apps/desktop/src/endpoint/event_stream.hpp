#pragma once

// The test endpoint's "GET /events": every event handed to the pages, as Server-Sent Events to
// every client that asked, each a default "message" whose data is {"event":name,"payload":value}.
// A client stands for the window its "X-Pellix-Label" names ("main" when none does), as an
// invocation does: an event for one window reaches only the clients of its label. Clients see
// events in the order they were emitted; a client that goes away is dropped. The
// stream is used on the main thread; its sink may be called from any thread.

#include <memory>
#include <string>
#include <vector>

#include "bridge/event_emitter.hpp"

typedef struct _SoupServerMessage SoupServerMessage;

namespace pellix_desktop_lib::endpoint {

class EventStream {
public:
    EventStream() = default;
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;
    ~EventStream();

    // Answers `message` as an open stream that then receives every event.
    void add_client(SoupServerMessage* message);

    // Writes one event to every client, or with a label only to that window's clients.
    void deliver_now(const std::string& name, const std::string& payload_json, const std::string* label = nullptr);

    // Hands each event on to the stream on the main thread, while the stream lives.
    static std::shared_ptr<bridge::EventSink> sink(std::weak_ptr<EventStream> stream);

private:
    struct Client {
        SoupServerMessage* message; // referenced
        unsigned long finished_handler;
        std::string label;
    };

    static void on_finished(SoupServerMessage* message, void* data);

    std::vector<Client> m_clients;
};

} // namespace pellix_desktop_lib::endpoint
