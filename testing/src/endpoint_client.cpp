/*
 * Talks to a local HTTP endpoint whose port and token are published in a JSON file. wait_for polls
 * until that file exists and builds a client from it; invoke then opens a new connection for each
 * command, posts the arguments with the token, reads until the other side closes and lets
 * parse_answer split status from body. Missing files, refused connections and broken transfers
 * come back as error texts.
 */
#include "pellix_testing/endpoint_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

namespace pellix_testing {
namespace {

// A socket closed with the value.
class Socket {
public:
    Socket()
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
    }
    // Copying is deleted because two owners would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

std::expected<EndpointAnswer, std::string> parse_answer(const std::string& text)
{
    const std::size_t end = text.find("\r\n\r\n");
    // "HTTP/1.x NNN"
    if (end == std::string::npos || text.size() < 12 || !text.starts_with("HTTP/1."))
        return std::unexpected("no HTTP answer: " + text);
    // In "HTTP/1.0 200 OK" the three digits start at offset 9, which is why at least 12 characters
    // are needed. The body begins after the 4 characters of the blank line's separator.
    return EndpointAnswer{std::stoi(text.substr(9, 3)), text.substr(end + 4)};
}

} // namespace

std::expected<EndpointClient, std::string> EndpointClient::wait_for(
    const std::filesystem::path& info_file, std::chrono::milliseconds bound)
{
    // The steady clock is not moved by changes of the system time. The loop looks for the file
    // before the deadline, so a file already present is accepted even with a bound of zero.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The file is renamed into place whole, so once it is there it reads.
    while (!std::filesystem::exists(info_file)) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::unexpected("no endpoint info in " + info_file.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(info_file);
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // fails the next check.
    const auto info = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    if (!info.is_object() || !info["url"].is_string() || !info["token"].is_string())
        return std::unexpected("unreadable endpoint info in " + info_file.string());
    // "http://127.0.0.1:<port>/"
    const std::string url = info["url"].get<std::string>();
    const std::string prefix = "http://127.0.0.1:";
    if (!url.starts_with(prefix))
        return std::unexpected("endpoint at " + url);
    // Reading stops at the first character that is no digit, so "8080/" gives 8080.
    const int port = std::stoi(url.substr(prefix.size()));
    return EndpointClient(static_cast<std::uint16_t>(port), info["token"].get<std::string>());
}

std::expected<EndpointAnswer, std::string> EndpointClient::invoke(
    std::string_view command, std::string_view arguments, std::chrono::seconds bound) const
{
    const Socket socket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected("cannot connect to port " + std::to_string(m_port));
    // The limit holds for each single wait in recv, not for the whole answer, so an answer
    // arriving in pieces may take longer in total. Zero would mean no limit.
    const timeval limit{static_cast<time_t>(bound.count()), 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // HTTP/1.0, so the answer comes whole, without chunks, and the connection closes after it.
    const std::string request = "POST /ipc/" + std::string(command) + " HTTP/1.0\r\nHost: 127.0.0.1:"
        + std::to_string(m_port) + "\r\nX-Pellix-Token: " + m_token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(arguments.size()) + "\r\n\r\n"
        + std::string(arguments);
    std::string_view rest = request;
    while (!rest.empty()) {
        // send may take only part of the data, so the view moves forward by what was sent.
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that
        // would end the process.
        const ssize_t sent = ::send(socket.fd(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return std::unexpected("cannot send " + std::string(command));
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    std::string answer;
    char buffer[4096];
    for (;;) {
        // Zero means the other side closed, which marks the end of the answer here. A negative
        // count, which includes a timeout, discards the partial answer except for quoting it in
        // the error.
        const ssize_t count = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (count == 0)
            break;
        if (count < 0)
            return std::unexpected("no whole answer to " + std::string(command) + ": " + answer);
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    return parse_answer(answer);
}

} // namespace pellix_testing
