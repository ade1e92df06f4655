#include "endpoint/event_stream.hpp"

#include <algorithm>

#include <libsoup/soup.h>

#include "bridge/invocation.hpp"
#include "shell/main_thread.hpp"

namespace pellix_desktop_lib::endpoint {
namespace {

// The first bytes of every stream: a comment, so the client knows at once it is open.
constexpr std::string_view opening = ": open\n\n";

void append(SoupServerMessage* message, std::string_view text)
{
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, text.data(), text.size());
    // A chunked answer pauses by itself when it has written all it has.
    soup_server_message_unpause(message);
}

class StreamSink final : public bridge::EventSink {
public:
    explicit StreamSink(std::weak_ptr<EventStream> stream)
        : m_stream(std::move(stream))
    {
    }

    void deliver(const std::string& name, std::shared_ptr<const std::string> payload_json) override
    {
        shell::post_to_main([stream = m_stream, name, payload_json = std::move(payload_json)] {
            if (auto alive = stream.lock())
                alive->deliver_now(name, *payload_json);
        });
    }

    void deliver_to(const std::string& label, const std::string& name, std::shared_ptr<const std::string> payload_json) override
    {
        shell::post_to_main([stream = m_stream, label, name, payload_json = std::move(payload_json)] {
            if (auto alive = stream.lock())
                alive->deliver_now(name, *payload_json, &label);
        });
    }

private:
    std::weak_ptr<EventStream> m_stream;
};

} // namespace

EventStream::~EventStream()
{
    for (const Client& client : m_clients) {
        g_signal_handler_disconnect(client.message, client.finished_handler);
        g_object_unref(client.message);
    }
}

void EventStream::add_client(SoupServerMessage* message)
{
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_content_type(headers, "text/event-stream", nullptr);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    // What was written is not kept: a stream open for hours holds nothing.
    soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
    const char* label = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "X-Pellix-Label");
    const gulong handler = g_signal_connect(message, "finished", G_CALLBACK(on_finished), this);
    m_clients.push_back({SOUP_SERVER_MESSAGE(g_object_ref(message)), handler, label != nullptr ? label : "main"});
    append(message, opening);
}

std::shared_ptr<bridge::EventSink> EventStream::sink(std::weak_ptr<EventStream> stream)
{
    return std::make_shared<StreamSink>(std::move(stream));
}

void EventStream::deliver_now(const std::string& name, const std::string& payload_json, const std::string* label)
{
    // The payload is compact JSON, one line, so it fits one "data:" field.
    const std::string text = "data: {\"event\":" + bridge::json_string(name) + ",\"payload\":" + payload_json + "}\n\n";
    // Held apart from the list: a client that fails while written to leaves it meanwhile.
    std::vector<SoupServerMessage*> targets;
    for (const Client& client : m_clients) {
        if (label == nullptr || client.label == *label)
            targets.push_back(SOUP_SERVER_MESSAGE(g_object_ref(client.message)));
    }
    for (SoupServerMessage* target : targets) {
        append(target, text);
        g_object_unref(target);
    }
}

void EventStream::on_finished(SoupServerMessage* message, void* data)
{
    auto& clients = static_cast<EventStream*>(data)->m_clients;
    const auto found = std::ranges::find(clients, message, &Client::message);
    if (found == clients.end())
        return;
    g_signal_handler_disconnect(found->message, found->finished_handler);
    g_object_unref(found->message);
    clients.erase(found);
}

} // namespace pellix_desktop_lib::endpoint
