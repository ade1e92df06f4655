// The endpoint in this process, on the main context, with a test invoke handler, talked to over
// real sockets by a plain HTTP client on another thread, so every header is the test's own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <span>
#include <thread>

#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "bridge/asset_range.hpp"
#include "bridge/asset_scope.hpp"
#include "bridge/audio_track_cache.hpp"
#include "bridge/event_emitter.hpp"
#include "bridge/event_registry.hpp"
#include "bridge/page_bridge.hpp"
#include "endpoint/test_endpoint.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/linked_media_module.hpp"

namespace pellix_desktop_lib::endpoint {
namespace {

using namespace std::chrono_literals;
using pellix_core::json::Node;

// A `status` of 0 means that no complete head arrived. `head` runs from the status line up to the
// blank line, without it. `body` is what followed on the wire, so a chunked answer still has its
// framing in it.
struct HttpAnswer {
    int status = 0;
    std::string head;
    std::string body;
};

// A connected socket to 127.0.0.1:port, closed with the value.
class Connection {
public:
    // A failed connection is recorded but does not throw, so the object exists either way and the
    // later calls on it simply get nothing.
    explicit Connection(std::uint16_t port)
        : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot connect";
        // Ten seconds for each receive: a server that neither answers nor closes makes the test
        // fail instead of hanging its client thread.
        timeval bound{10, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    // The destructor closes the socket, so a copy would close the same number twice, and by then
    // another thread might have been given that number for a socket of its own.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { ::close(m_socket); }

    // Loops because one send may take only part of the text. MSG_NOSIGNAL turns a peer that closed
    // early into an error return, where SIGPIPE would end the whole test process. An error is not
    // reported here; it shows later as an answer that is missing or incomplete.
    void send(std::string_view text)
    {
        while (!text.empty()) {
            const ssize_t count = ::send(m_socket, text.data(), text.size(), MSG_NOSIGNAL);
            if (count <= 0)
                return;
            text.remove_prefix(static_cast<std::size_t>(count));
        }
    }

    // Reads until `done` holds for what was read, or the peer closes, or ten seconds pass.
    template <class Done>
    std::string read_until(Done done)
    {
        // What was read stays in `m_received` between calls. A second call therefore tests the
        // text already there before it receives more, and returns everything since the connection
        // opened, head included.
        char buffer[4096];
        while (!done(m_received)) {
            const ssize_t count = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            m_received.append(buffer, static_cast<std::size_t>(count));
        }
        return m_received;
    }

private:
    int m_socket;
    std::string m_received;
};

// In "HTTP/1.1 200 OK" the three status digits start at position 9, so at least 12 characters are
// needed. A text without the blank line gives the default answer with status 0.
HttpAnswer parse_answer(const std::string& text)
{
    HttpAnswer answer;
    const auto end = text.find("\r\n\r\n");
    if (end == std::string::npos || text.size() < 12)
        return answer;
    answer.status = std::stoi(text.substr(9, 3));
    answer.head = text.substr(0, end);
    answer.body = text.substr(end + 4);
    return answer;
}

// The defaults make a request that is accepted: GET / with the right Host and token. A test names
// only what it changes.
struct Request {
    std::string method = "GET";
    std::string path = "/";
    // "Name: value" lines; the fixture adds Host and the token unless told not to.
    std::vector<std::string> headers = {};
    std::string body = {};
    // Turned off when a case sends a Host of its own or none, so that the request never carries
    // two. `with_token` does the same for the token.
    bool with_host = true;
    bool with_token = true;
};

// Each test gets a running endpoint with its own folder, event registry and asset scope. The
// endpoint lives on the main context, which runs only while a test spins it. Blocking calls to the
// endpoint therefore belong on another thread, through `on_client` or an async task, with the
// test's thread spinning meanwhile.
class TestEndpointTest : public ::testing::Test {
protected:
    // Builds what the endpoint uses before starting it: events, scope, invoke handler, track
    // cache. The token and address are then read back from the info file, as a client would find
    // them.
    void SetUp() override
    {
        ASSERT_TRUE(bridge::register_ui_events(m_registry).has_value());
        std::filesystem::create_directories(m_folder / "home");
        std::filesystem::create_directories(m_folder / "backgrounds");
        // The scope is given "home", but "home" is never allowed as a root. Only "backgrounds" and
        // "library" are, so files in "home" must be refused.
        m_assets = std::make_unique<bridge::AssetScope>(m_folder / "home");
        ASSERT_TRUE(m_assets->allow(m_folder / "backgrounds", bridge::AssetRootKind::Backgrounds).has_value());
        bridge::set_invoke_handler([this](bridge::Invocation& invocation) { return handle(invocation); });
        std::filesystem::create_directories(m_folder / "library");
        ASSERT_TRUE(m_assets->allow(m_folder / "library", bridge::AssetRootKind::Recordings).has_value());
        // This shared pointer refers to the scope without owning it: the cache can neither keep it
        // alive nor delete it. The fixture's member must therefore outlive the cache, which the
        // order of declaration ensures.
        m_tracks = std::make_unique<bridge::AudioTrackCache>(
            std::shared_ptr<const bridge::AssetScope>(std::shared_ptr<void>(), m_assets.get()), bridge::AudioTrackCache::media_module_copier(linked_module));
        // The track cache goes in as a bare pointer, so the endpoint has to be gone before the
        // cache is.
        auto started = TestEndpoint::start(m_folder / "endpoint.json", {*m_assets, m_events, {}, m_tracks.get()});
        ASSERT_TRUE(started.has_value()) << started.error().display();
        m_endpoint = std::move(*started);
        const auto info = pellix_core::json::parse(pellix_testing::file_content(m_folder / "endpoint.json")).value();
        m_token = *info.find("token")->as_string();
        EXPECT_EQ(*info.find("url")->as_string(), m_endpoint->url());
        EXPECT_EQ(*info.find("pid")->as_unsigned(), static_cast<std::uint64_t>(::getpid()));
    }

    // The endpoint goes first, while the scope, the events and the handler's fixture still exist.
    // The handler is cleared next because it captures `this`.
    void TearDown() override
    {
        m_endpoint.reset();
        bridge::set_invoke_handler(nullptr);
        // Replies answered after the endpoint went are posted still; they must find nothing.
        spin_for(50ms);
    }

    // The test handler: "echo" resolves with its body as JSON (bytes as {"bytes":[…]}) and the
    // caller's label, "refuse" rejects, "later" answers from another thread, "drop" never
    // answers; any other name is not handled. Every call counts.
    bool handle(bridge::Invocation& invocation)
    {
        // Counted before the name is looked at, so even an unhandled command raises the count.
        // Tests rely on this to show that a refused request never got as far as the handler.
        ++m_calls;
        if (invocation.command == "echo") {
            std::string body;
            // The body is either bytes or a JSON node. Bytes are written out as numbers, so 0, 255
            // and 7 can be compared as text without loss.
            if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&invocation.body)) {
                Node::Array values;
                for (const std::uint8_t byte : *bytes)
                    values.push_back(Node::integer(std::uint64_t{byte}));
                body = pellix_core::json::to_text(Node(Node::Object{{"bytes", Node(std::move(values))}})).value();
            } else {
                body = pellix_core::json::to_text(std::get<Node>(invocation.body)).value();
            }
            // The label is plain text and needs quoting, while `body` is JSON already and goes in
            // as it stands; quoting it would turn it into a string. Doubled braces are literal
            // braces to fmt.
            invocation.reply.resolve(fmt::format(R"({{"label":{},"body":{}}})", bridge::json_string(invocation.label), body));
            return true;
        }
        if (invocation.command == "refuse") {
            invocation.reply.reject(R"({"message":"invalid input: no"})");
            return true;
        }
        if (invocation.command == "later") {
            // The reply is moved into the thread, so it outlives the invocation. The delay lets
            // the handler return first, and the answer then comes from outside the main context.
            std::thread([reply = std::move(invocation.reply)]() mutable {
                std::this_thread::sleep_for(100ms);
                reply.resolve("\"late\"");
            }).detach();
            return true;
        }
        // Claims the command but leaves the reply unsettled. The client must still get an answer,
        // which the first test expects to be a 400 naming the command.
        if (invocation.command == "drop")
            return true;
        return false;
    }

    // Writes the request byte for byte, so a test can leave out or replace headers that a client
    // library would add by itself. "Connection: close" matters to `exchange`, which takes the end
    // of the connection for the end of the answer.
    std::string request_text(const Request& request) const
    {
        std::string text = fmt::format("{} {} HTTP/1.1\r\nConnection: close\r\n", request.method, request.path);
        if (request.with_host)
            text += fmt::format("Host: 127.0.0.1:{}\r\n", m_endpoint->port());
        if (request.with_token)
            text += fmt::format("X-Pellix-Token: {}\r\n", m_token);
        for (const std::string& header : request.headers)
            text += header + "\r\n";
        // A POST states its length even when it is 0, so the server knows that no body follows. A
        // GET without a body sends no length.
        if (!request.body.empty() || request.method == "POST")
            text += fmt::format("Content-Length: {}\r\n", request.body.size());
        return text + "\r\n" + request.body;
    }

    // Runs the main context for about `span`, handling all that is pending and then sleeping a
    // millisecond. The time is checked only between these rounds, so one long callback can overrun
    // it.
    void spin_for(std::chrono::milliseconds span)
    {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    // Runs the main context, where the endpoint lives, until `work` is done on its own thread.
    template <class T>
    T on_client(std::function<T()> work)
    {
        // The client blocks on its socket until the endpoint answers, and the endpoint answers
        // only while this thread runs the main context. Doing the work here directly, or calling
        // `get` straight away, would leave each waiting for the other. `get` is reached once the
        // result is there, and it rethrows what the work threw.
        auto future = std::async(std::launch::async, std::move(work));
        while (future.wait_for(0ms) != std::future_status::ready) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            std::this_thread::sleep_for(1ms);
        }
        return future.get();
    }

    // Sends one request and returns the whole answer. It cannot be used for an accepted event
    // stream, which stays open and would keep it reading until the receive timeout.
    HttpAnswer exchange(const Request& request)
    {
        // Text and port are taken here and copied into the work, so the client thread touches
        // neither the endpoint nor the fixture.
        const std::string text = request_text(request);
        const std::uint16_t port = m_endpoint->port();
        return on_client<HttpAnswer>([text, port] {
            Connection connection(port);
            connection.send(text);
            return parse_answer(connection.read_until([](const std::string&) { return false; }));
        });
    }

    // `body` is compared only for statuses below 300, so a refusal may word its body freely.
    // `header` is searched for in the head, and an empty one is not checked.
    struct AssetCase {
        const char* name;
        Request request;
        int status;
        std::string body;
        std::string header = {}; // a line the head must hold
    };

    // Each request answered with its status, and with its body when it succeeds; no answer holds
    // the home folder's secret.
    void expect_answers(std::span<const AssetCase> cases)
    {
        // Every case makes a new connection, so none depends on what an earlier one left open.
        for (const AssetCase& c : cases) {
            SCOPED_TRACE(c.name);
            const auto answer = exchange(c.request);
            EXPECT_EQ(answer.status, c.status) << answer.head;
            if (c.status < 300) {
                EXPECT_EQ(answer.body, c.body);
            }
            EXPECT_EQ(answer.body.find("secret"), std::string::npos);
            if (!c.header.empty()) {
                EXPECT_NE(answer.head.find(c.header), std::string::npos) << answer.head;
            }
        }
    }

    // The default header suits JSON arguments. A caller that passes headers replaces the whole
    // list, including the content type.
    HttpAnswer invoke(std::string command, std::string body, std::vector<std::string> headers = {"Content-Type: application/json"})
    {
        return exchange({.method = "POST", .path = "/ipc/" + command, .headers = std::move(headers), .body = std::move(body)});
    }

    // Members are destroyed in reverse order, so each may use those above it: the emitter refers
    // to the registry, the track cache to the scope, and the endpoint to several of them. The
    // folder comes first and outlasts them all.
    pellix_testing::ScratchFolder m_folder;
    bridge::EventRegistry m_registry;
    // The plus sign makes the lambda a plain function pointer. Any message the emitter passes to
    // it fails the test.
    bridge::EventEmitter m_events{m_registry, +[](std::string_view message) { FAIL() << message; }};
    std::unique_ptr<bridge::AssetScope> m_assets;
    std::unique_ptr<bridge::AudioTrackCache> m_tracks;
    std::unique_ptr<TestEndpoint> m_endpoint;
    std::string m_token;
    // Atomic, so the count may be read and raised from different threads.
    std::atomic<int> m_calls = 0;
};

// Follows a call from its URL to the settled reply: a resolve gives 200, while a reject, an
// unanswered reply, an unknown command or unreadable arguments give 400. The body is JSON in each
// case, also for the errors, which arrive as an object or a quoted string.
TEST_F(TestEndpointTest, InvocationsAnswerAsTheirRepliesSettle)
{
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> headers;
        std::string body;
        int status;
        std::string answer;
    };
    // Decoding once turns "a%2541" into "a%41"; a second pass would make it "aA". The byte body
    // passes its length of 3 because it begins with a zero byte. "App_info" is the handler's own
    // refusal to claim a name, reported under the spelling that was sent.
    const std::vector<Case> cases = {
        {"JSON arguments as the main window", "/ipc/echo", {"Content-Type: application/json"}, R"({"a":[1,"x"]})", 200,
            R"({"label":"main","body":{"a":[1,"x"]}})"},
        {"another window", "/ipc/echo", {"Content-Type: application/json", "X-Pellix-Label: capture-bar"}, "{}", 200,
            R"({"label":"capture-bar","body":{}})"},
        {"no body at all", "/ipc/echo", {}, "", 200, R"({"label":"main","body":{}})"},
        {"a typed array's bytes", "/ipc/echo", {"Content-Type: application/octet-stream"}, std::string("\0\xff\x07", 3), 200,
            R"({"label":"main","body":{"bytes":[0,255,7]}})"},
        {"a rejection keeps its object", "/ipc/refuse", {"Content-Type: application/json"}, "{}", 400,
            R"({"message":"invalid input: no"})"},
        {"a reply from another thread", "/ipc/later", {}, "", 200, R"("late")"},
        {"a reply dropped unanswered", "/ipc/drop", {}, "", 400, R"("command drop was not answered")"},
        {"an unhandled command", "/ipc/App_info", {}, "", 400, R"("Command App_info not found")"},
        // The name is decoded once, so a name with blanks reaches the handler as the page wrote it.
        {"an encoded name", "/ipc/app_info%20", {}, "", 400, R"("Command app_info  not found")"},
        {"an encoded percent", "/ipc/a%2541", {}, "", 400, R"("Command a%41 not found")"},
        {"arguments that are not JSON", "/ipc/echo", {"Content-Type: application/json"}, "{\"a\":", 400, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = exchange({.method = "POST", .path = c.path, .headers = c.headers, .body = c.body});
        EXPECT_EQ(answer.status, c.status) << answer.head;
        // The last case leaves its answer empty since the parser's wording is not fixed; its
        // beginning is checked after the loop.
        if (!c.answer.empty()) {
            EXPECT_EQ(answer.body, c.answer);
        }
        EXPECT_NE(answer.head.find("Content-Type: application/json"), std::string::npos) << answer.head;
        // No page of another origin may read a reply.
        EXPECT_EQ(answer.head.find("Access-Control"), std::string::npos);
    }
    // The message comes as a JSON string, so the body opens with a quotation mark.
    const auto broken = invoke("echo", "{\"a\":");
    EXPECT_TRUE(broken.body.starts_with("\"the arguments are not JSON: ")) << broken.body;
}

// Sends every kind of target with every bad header set, four by five, and checks that the status
// is the same wherever the request points. Afterwards each target except the event stream is asked
// properly, which shows that the headers caused the refusals.
TEST_F(TestEndpointTest, RefusedRequestsRunNothing)
{
    // A file the scope admits, so that a refused asset read is refused for the request alone.
    pellix_testing::write_content(m_folder / "backgrounds" / "sky.png", "png");
    // The endpoint's port is known only once it runs, so its own origin has to be put together
    // here.
    const std::string own_origin = fmt::format("Origin: http://127.0.0.1:{}", m_endpoint->port());
    struct Target {
        const char* name;
        std::string method;
        std::string path;
    };
    const Target targets[] = {
        {"a call", "POST", "/ipc/echo"},
        {"a page", "GET", "/"},
        {"the events", "GET", "/events"},
        {"an asset", "GET", "/asset" + (m_folder / "backgrounds" / "sky.png").string()},
    };
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        bool with_host;
        bool with_token;
        int status;
    };
    // A case that brings its own token or Host switches the standard one off. The last case breaks
    // both rules and expects 403, so the origin must be judged before the token.
    const Case cases[] = {
        {"no token", {}, true, false, 401},
        {"another token", {"X-Pellix-Token: " + std::string(64, '0')}, true, false, 401},
        {"another Host", {"Host: rebound.example"}, false, true, 403},
        {"a foreign Origin", {"Origin: http://evil.example"}, true, true, 403},
        {"a foreign Origin without a token", {"Origin: null"}, true, false, 403},
    };
    for (const Target& target : targets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{}, {}", target.name, c.name));
            Request request{.method = target.method, .path = target.path, .headers = c.headers, .with_host = c.with_host, .with_token = c.with_token};
            if (target.method == "POST")
                request.headers.push_back("Content-Type: application/json");
            // Taken anew for each request; the count must not move, as a call could run and still
            // be answered with an error status.
            const int calls_before = m_calls;
            const auto answer = exchange(request);
            EXPECT_EQ(answer.status, c.status) << answer.head;
            EXPECT_EQ(m_calls, calls_before);
            EXPECT_EQ(answer.head.find("Access-Control"), std::string::npos);
        }
        if (std::string_view(target.name) == "the events")
            continue; // an accepted stream stays open; EventsArriveInOrderAtEveryStream reads one
        SCOPED_TRACE(fmt::format("{}, its own Origin", target.name));
        const int calls_before = m_calls;
        // A correct request from the endpoint's own origin. Only the call reaches the handler, so
        // the count rises by one for the POST and stays put for the page and the asset.
        const auto answer = exchange({.method = target.method, .path = target.path, .headers = {own_origin, "Content-Type: application/json"}});
        EXPECT_EQ(answer.status, 200) << answer.head;
        EXPECT_EQ(m_calls - calls_before, target.method == "POST" ? 1 : 0);
    }
    // A preflight from another page gets no permission either.
    const auto preflight = exchange({.method = "OPTIONS", .path = "/ipc/echo",
        .headers = {"Origin: http://evil.example", "Access-Control-Request-Method: POST"}, .with_token = false});
    // The request has a foreign origin and no token. 403 and not 401 shows that OPTIONS goes
    // through the same order of checks as other methods.
    EXPECT_EQ(preflight.status, 403);
    EXPECT_EQ(preflight.head.find("Access-Control"), std::string::npos);
    // Bodies of any other type are not read as calls.
    const int calls_before = m_calls;
    // Token and origin are right here, so the content type alone is refused. These two types are
    // ones a page may send to another origin without a preflight.
    EXPECT_EQ(invoke("echo", "{}", {"Content-Type: text/plain"}).status, 415);
    EXPECT_EQ(invoke("echo", "a=1", {"Content-Type: application/x-www-form-urlencoded"}).status, 415);
    EXPECT_EQ(m_calls, calls_before);
}

// Opens two streams at once, emits two events from a third thread and expects both in order on
// both streams. Then, with both clients gone, it emits again and makes an ordinary call.
TEST_F(TestEndpointTest, EventsArriveInOrderAtEveryStream)
{
    const std::uint16_t port = m_endpoint->port();
    // Built on this thread because it reads the endpoint's port; the clients get copies.
    const std::string request = request_text({.path = "/events"});
    std::promise<void> opened_first;
    std::promise<void> opened_second;
    // Returns the work for one client. The promise is captured by reference, which holds because
    // both promises are declared before the futures and so outlive the threads that use them.
    auto read_stream = [port, request](std::promise<void>& opened) {
        return [port, request, &opened] {
            Connection connection(port);
            connection.send(request);
            // Waits for the stream's opening line before reporting, so events are emitted only
            // once both clients are connected. The read after it goes on until the marker "last"
            // arrives, as the server does not close the stream.
            connection.read_until([](const std::string& text) { return text.find(": open\n\n") != std::string::npos; });
            opened.set_value();
            return connection.read_until([](const std::string& text) { return text.find("\"last\"") != std::string::npos; });
        };
    };
    auto first = std::async(std::launch::async, read_stream(opened_first));
    auto second = std::async(std::launch::async, read_stream(opened_second));
    // Spins where it could have waited: the streams can only open while the main context runs.
    for (auto* opened : {&opened_first, &opened_second}) {
        auto ready = opened->get_future();
        while (ready.wait_for(0ms) != std::future_status::ready)
            spin_for(1ms);
    }
    // From another thread, as services emit.
    std::thread([this] {
        // The second event carries the word that ends the clients' reading, so it has to be
        // emitted last. Joining the thread makes sure that both calls have returned before the
        // answers are awaited.
        ASSERT_TRUE(m_events.emit_plain("camera-cutout-progress", Node(Node::Object{{"progress", Node::floating(0.5)}})).has_value());
        ASSERT_TRUE(m_events.emit_plain("camera-cutout-progress", Node(Node::Object{{"progress", Node("last")}})).has_value());
    }).join();
    for (auto* stream : {&first, &second}) {
        while (stream->wait_for(0ms) != std::future_status::ready)
            spin_for(1ms);
        const auto answer = parse_answer(stream->get());
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.head.find("Content-Type: text/event-stream"), std::string::npos) << answer.head;
        // Searched for and not compared whole, because the body also holds the opening line and
        // the chunk framing. The blank line at the end belongs to the event, since it is what ends
        // one.
        const auto half = answer.body.find(R"(data: {"event":"camera-cutout-progress","payload":{"progress":0.5}})" "\n\n");
        const auto last = answer.body.find(R"(data: {"event":"camera-cutout-progress","payload":{"progress":"last"}})" "\n\n");
        EXPECT_NE(half, std::string::npos) << answer.body;
        EXPECT_NE(last, std::string::npos) << answer.body;
        // Positions in the same body: the event emitted first must stand before the other.
        EXPECT_LT(half, last);
    }
    // Both clients have gone; the next event finds no one and harms nothing.
    ASSERT_TRUE(m_events.emit_plain("camera-cutout-progress", Node(Node::Object{})).has_value());
    // Gives the main context time to try the closed streams. The call that follows shows that the
    // endpoint still serves.
    spin_for(50ms);
    EXPECT_EQ(invoke("echo", "{}").status, 200);
}

// A stream stands for the window its X-Pellix-Label names ("main" without one): an event for one
// window reaches only the streams of that label, in its place among the others.
TEST_F(TestEndpointTest, AStreamHearsTheEventsForItsOwnWindowOnly)
{
    const std::uint16_t port = m_endpoint->port();
    // Held through a pointer because a client thread keeps the address of `opened`. When the
    // vector grows, only the pointer moves and the promise stays where it is.
    struct Stream {
        std::string request;
        std::promise<void> opened;
        std::future<std::string> text;
    };
    std::vector<std::unique_ptr<Stream>> streams;
    for (const std::vector<std::string>& headers : std::vector<std::vector<std::string>>{
             {"X-Pellix-Label: capture-bar"}, {"X-Pellix-Label: main"}, {}}) {
        auto stream = std::make_unique<Stream>();
        stream->request = request_text({.path = "/events", .headers = headers});
        // The request is copied and the promise passed by address. The thread reports after the
        // opening line, then reads on until "last".
        stream->text = std::async(std::launch::async, [port, request = stream->request, opened = &stream->opened] {
            Connection connection(port);
            connection.send(request);
            connection.read_until([](const std::string& text) { return text.find(": open\n\n") != std::string::npos; });
            opened->set_value();
            return connection.read_until([](const std::string& text) { return text.find("\"last\"") != std::string::npos; });
        });
        streams.push_back(std::move(stream));
    }
    // All streams must be open before the first event, or a late one would miss the beginning of
    // its expected text.
    for (auto& stream : streams) {
        auto ready = stream->opened.get_future();
        while (ready.wait_for(0ms) != std::future_status::ready)
            spin_for(1ms);
    }
    const auto focused = [](bool value) { return Node(Node::Object{{"focused", Node(value)}}); };
    // One event for everyone, three for single windows, and one more for everyone. No stream here
    // has the label "notes", so that event must turn up nowhere. The final one goes to all because
    // each client reads until it sees "last".
    ASSERT_TRUE(m_events.emit_plain("camera-cutout-progress", Node::floating(0.5)).has_value());
    ASSERT_TRUE(m_events.emit_plain_to("capture-bar", "window-focus", focused(true)).has_value());
    ASSERT_TRUE(m_events.emit_plain_to("main", "window-focus", focused(false)).has_value());
    ASSERT_TRUE(m_events.emit_plain_to("notes", "window-focus", focused(true)).has_value());
    ASSERT_TRUE(m_events.emit_plain("camera-cutout-progress", Node("last")).has_value());

    const std::string first = R"(data: {"event":"camera-cutout-progress","payload":0.5})" "\n\n";
    const std::string last = R"(data: {"event":"camera-cutout-progress","payload":"last"})" "\n\n";
    const auto focus = [](bool value) {
        return fmt::format(R"(data: {{"event":"window-focus","payload":{{"focused":{}}}}})" "\n\n", value);
    };
    // In the order the streams were made: capture-bar hears true, main hears false, and the stream
    // without a label hears the same as main.
    const std::vector<std::string> expected{first + focus(true) + last, first + focus(false) + last, first + focus(false) + last};
    for (std::size_t at = 0; at < streams.size(); ++at) {
        SCOPED_TRACE(streams[at]->request);
        while (streams[at]->text.wait_for(0ms) != std::future_status::ready)
            spin_for(1ms);
        const auto answer = parse_answer(streams[at]->text.get());
        // The events, without the stream's opening and the chunks' framing.
        std::string events;
        // Cuts out each piece from "data: " through its blank line; the 2 keeps both newlines.
        // With "data: A\n\n", framing, "data: B\n\n" the result is A's and B's text joined.
        // Comparing that whole shows missing, extra and misplaced events alike.
        for (std::size_t from = answer.body.find("data: "); from != std::string::npos; from = answer.body.find("data: ", from)) {
            const std::size_t end = answer.body.find("\n\n", from) + 2;
            events += answer.body.substr(from, end - from);
            from = end;
        }
        EXPECT_EQ(events, expected[at]);
    }
}

// Checks the interface page with its policy header, then files from an admitted folder: names,
// ranges, methods and the ways a path might lead out of it.
TEST_F(TestEndpointTest, PagesAndAssetsAreServedAsTheViewsSeeThem)
{
    const auto backgrounds = m_folder / "backgrounds";
    // Ten bytes, each equal to its position, so a range can be read off: 2-4 is "234", both ends
    // included, and 20 lies past the end.
    pellix_testing::write_content(backgrounds / "sky.png", "0123456789");
    // The name really contains a blank and "%41". The request "blue%20%2541.png" gives it after
    // one decoding; a second would look for "blue A.png", which does not exist.
    pellix_testing::write_content(backgrounds / "blue %41.png", "blue");
    pellix_testing::write_content(m_folder / "home" / "secret.txt", "secret");
    // The link lies in an admitted folder while its target does not. The 403 expected for it shows
    // that the target counts, not the place of the link.
    std::filesystem::create_symlink(m_folder / "home" / "secret.txt", backgrounds / "link.png");
    const auto asset = [&](std::string_view tail) { return "/asset" + backgrounds.string() + std::string(tail); };

    const auto page = exchange({.path = "/"});
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<title>Pellix</title>"), std::string::npos);
    EXPECT_NE(page.head.find("Content-Security-Policy: default-src 'self'"), std::string::npos) << page.head;
    EXPECT_NE(page.head.find("; script-src 'self' 'sha256-"), std::string::npos) << page.head;
    // Both addresses must give the same page, which then serves as the expected body for unknown
    // pages.
    EXPECT_EQ(exchange({.path = "/index.html"}).body, page.body);

    // A missing file inside the scope is 404, whereas anything outside it is 403. The dots under
    // "/%2e%2e" are outside the asset path and just get the page, but under "/asset" they are
    // refused.
    const AssetCase cases[] = {
        // A reload of any window's address serves the interface, which reads its screen after "#".
        {"no such page", {.path = "/nothing.html"}, 200, page.body, "Content-Type: text/html"},
        {"dots towards a file", {.path = "/%2e%2e/home/secret.txt"}, 200, page.body, ""},
        {"a page by another method", {.method = "DELETE", .path = "/"}, 405, "", ""},
        {"an admitted file", {.path = asset("/sky.png")}, 200, "0123456789", "Content-Type: image/png"},
        // Each component percent-encoded, as the pages write asset: addresses; decoded once only.
        {"an encoded name", {.path = asset("/blue%20%2541.png")}, 200, "blue", ""},
        {"a byte range", {.path = asset("/sky.png"), .headers = {"Range: bytes=2-4"}}, 206, "234", "Content-Range: bytes 2-4/10"},
        {"a range past the end", {.path = asset("/sky.png"), .headers = {"Range: bytes=20-"}}, 416, "", "Content-Range: bytes */10"},
        {"a missing file", {.path = asset("/none.png")}, 404, "", ""},
        {"a link out of the scope", {.path = asset("/link.png")}, 403, "", ""},
        {"dots, encoded", {.path = asset("/%2E%2E/home/secret.txt")}, 403, "", ""},
        {"a file outside every root", {.path = "/asset" + (m_folder / "home" / "secret.txt").string()}, 403, "", ""},
        {"a folder", {.path = asset("")}, 403, "", ""},
    };
    expect_answers(cases);
}

// The first request for a track makes a copy holding that track alone, stored inside the movie's
// folder. Later answers are checked against the bytes of that copy.
TEST_F(TestEndpointTest, AMoviesAudioTrackIsServedAloneFromItsCopy)
{
    const auto bundle = m_folder / "library" / "Demo.pellix";
    std::filesystem::create_directories(bundle);
    ASSERT_EQ(pellix_testing::make_two_tone_movie(bundle / "recording.mov"), "");
    const std::string movie = "/asset" + (bundle / "recording.mov").string();

    // Has to come before the folder is listed, since this request is what creates the copy.
    const auto whole = exchange({.path = movie + "?audio=1"});
    ASSERT_EQ(whole.status, 200) << whole.head;
    EXPECT_NE(whole.head.find("Content-Type: audio/mp4"), std::string::npos) << whole.head;
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(bundle / ".audio-tracks"))
        copies.push_back(entry.path());
    // Exactly one file: no other track was copied and no partial file was left behind.
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = pellix_testing::file_content(copies[0]);
    EXPECT_EQ(whole.body, copy);
    // The copy lacks the rest of the movie, so it must be smaller.
    EXPECT_LT(copy.size(), std::filesystem::file_size(bundle / "recording.mov"));

    // Bytes 100-199 are 100 bytes, and "-10" means the last ten. Tracks count from 0, so this
    // movie has 0 and 1 and lacks 2: asking for it gives 404, while probing for it gives 204 and
    // probing a present track gives a small picture. Without `audio` the query is ignored and the
    // movie itself is served.
    const AssetCase cases[] = {
        {"a range of the copy", {.path = movie + "?audio=1", .headers = {"Range: bytes=100-199"}}, 206, copy.substr(100, 100)},
        {"its end", {.path = movie + "?audio=1", .headers = {"Range: bytes=-10"}}, 206, copy.substr(copy.size() - 10)},
        {"past its end", {.path = movie + "?audio=1", .headers = {"Range: bytes=99999999-"}}, 416, ""},
        {"a track the movie lacks", {.path = movie + "?audio=2"}, 404, ""},
        {"a probe of a track there", {.path = movie + "?audio=0&probe"}, 200,
            std::string(reinterpret_cast<const char*>(bridge::track_probe_picture), sizeof bridge::track_probe_picture)},
        {"a probe of a track not there", {.path = movie + "?audio=2&probe"}, 204, ""},
        {"no track number", {.path = movie + "?audio=x"}, 403, ""},
        {"the movie itself", {.path = movie + "?t=1", .headers = {"Range: bytes=0-3"}}, 206,
            pellix_testing::file_content(bundle / "recording.mov").substr(0, 4)},
    };
    expect_answers(cases);
}

} // namespace
} // namespace pellix_desktop_lib::endpoint
