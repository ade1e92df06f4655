#pragma once

// The applications the call monitor knows: the call apps it watches closely, the system services
// it never watches, and the text form of a call's start and end.

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace pellix_integrations::service {

// An application in a call, as the events name it.
struct CallApp {
    std::string name;
    std::string bundle_id;

    friend bool operator==(const CallApp&, const CallApp&) = default;
};

struct CallStarted {
    CallApp app;
    friend bool operator==(const CallStarted&, const CallStarted&) = default;
};
struct CallEnded {
    CallApp app;
    friend bool operator==(const CallEnded&, const CallEnded&) = default;
};
using CallEvent = std::variant<CallStarted, CallEnded>;

// `CallApp { name: "Zoom", bundle_id: "us.zoom.xos" }`, texts quoted with quotes, backslashes and
// control characters escaped.
std::string text_form(const CallApp& app);
// `Started(CallApp { … })` or `Ended(CallApp { … })`. Events of one poll are published in the
// byte order of this text, so every end comes before every start.
std::string text_form(const CallEvent& event);

enum class CallAppKind { CallApp, WebBrowser };

// An application that makes calls, known by its bundle identifier. `application` only says which
// one a row means: the events carry the name the running application gives itself.
struct KnownCallApp {
    std::string_view bundle_id;
    std::string_view application;
    CallAppKind kind;
};

// The 23 known call applications, browsers included, in a fixed order.
std::span<const KnownCallApp> known_call_apps();
// Whether the identifier is one of them, matched whole and with case.
bool is_call_app(std::string_view bundle_id);

// Parts of the desktop (settings panels, sound servers, volume controls) whose microphone use is
// never a call. Their identifiers begin with one of a few prefixes; a known call app is never one.
bool is_system_service(std::string_view bundle_id);

} // namespace pellix_integrations::service
