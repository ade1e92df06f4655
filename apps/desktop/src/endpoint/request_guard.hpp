#pragma once

// Who may talk to the test endpoint: a process on this machine that read the token, through an
// address that names the endpoint itself. Any browser tab on the machine can reach 127.0.0.1, so
// a request is refused before anything runs when
// - it comes from another machine's address, names another Host (a rebound DNS name) or comes
//   from a page of another Origin: 403;
// - it lacks the token, or carries another: 401.
// No CORS header is ever answered, so another origin's page cannot read a reply either.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellix_desktop_lib::endpoint {

// What a request says of itself; a header it lacks is none.
struct RequestFacts {
    bool from_loopback = false;
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> token;
};

struct Refusal {
    unsigned status;
    std::string_view reason;
};

class RequestGuard {
public:
    RequestGuard(std::uint16_t port, std::string token);

    // None when the request may go on.
    std::optional<Refusal> judge(const RequestFacts& request) const;

    // "http://127.0.0.1:<port>", what pages of the endpoint send as their Origin.
    const std::string& origin() const { return m_origin; }
    // "127.0.0.1:<port>", the only Host accepted.
    const std::string& host() const { return m_host; }

private:
    std::string m_host;
    std::string m_origin;
    std::string m_token;
};

} // namespace pellix_desktop_lib::endpoint
