#pragma once

// The web views' side of the bridge. Every view of ours gets the script message handler
// "pellix" with reply: the page posts {cmd, args} (or {cmd, bytes} with the body's bytes in
// base64, since binary data does not survive a script message) and its promise resolves with
// {ok: value} or {err: value}, so that a rejected object and a rejected string stay apart. The calling window's
// label is the one the view was created with. A message from a view that shows anything but our
// pages is refused and logged.
//
// Events go to every live view showing our pages (an event for one window only to the views of
// its label) through window.__pellix_deliver(name, payload),
// the payload passed as an argument and parsed there, never pasted into script; all deliveries
// run on the main thread in the order they were handed over. A page still running its last
// batch gets what came meanwhile in one call once it is done.
//
// Main thread only, except the event sink, which any thread may use.

#include <memory>
#include <string>

#include "bridge/event_emitter.hpp"
#include "bridge/invocation.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace pellix_desktop_lib::bridge {

// Replaces the handler every view's invocations go to; until one is set, none is handled.
void set_invoke_handler(InvokeHandler handler);

// Hands `invocation` to that handler, or rejects it as unhandled; for transports other than the
// views (the test endpoint), which call it on the main thread as the views do.
void dispatch_invocation(Invocation& invocation);

// Gives a new view of `label` the message handler and a place among the views events reach.
void attach_page_bridge(WebKitWebView* view, std::string label);

std::shared_ptr<EventSink> web_view_event_sink();

} // namespace pellix_desktop_lib::bridge
