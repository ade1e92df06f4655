#include "endpoint/request_guard.hpp"

#include <fmt/format.h>

#include "endpoint/access_token.hpp"

namespace pellix_desktop_lib::endpoint {

RequestGuard::RequestGuard(std::uint16_t port, std::string token)
    : m_host(fmt::format("127.0.0.1:{}", port))
    , m_origin(fmt::format("http://127.0.0.1:{}", port))
    , m_token(std::move(token))
{
}

std::optional<Refusal> RequestGuard::judge(const RequestFacts& request) const
{
    if (!request.from_loopback)
        return Refusal{403, "not a local peer"};
    // Another name for this address is refused too: a page that rebinds its own name to
    // 127.0.0.1 would otherwise count as same-origin with us.
    if (request.host != std::string_view(m_host))
        return Refusal{403, "wrong Host"};
    // Browsers send Origin on every POST and on cross-origin reads; "null" is foreign as well.
    if (request.origin && *request.origin != m_origin)
        return Refusal{403, "foreign Origin"};
    if (!request.token || !tokens_equal(*request.token, m_token))
        return Refusal{401, "missing or wrong token"};
    return std::nullopt;
}

} // namespace pellix_desktop_lib::endpoint
