#pragma once

// The route of the call prompt: "call?mode=start&app=…&id=…" or "call?mode=ended&app=…&id=…".

#include <string>
#include <string_view>

namespace pellix_desktop_lib::calls {

enum class CallPromptMode { Start, Ended };

// Replaces "%", space, "&" and "#" by their escapes, in that order, and nothing else: "+", "=",
// "?" and non-ASCII text stay as they are. The prompt's page reads the query by splitting it on
// "&" and "=" and decoding each part, so these four are all it needs.
std::string encode_query_value(std::string_view text);

// The app name is encoded. A bundle identifier made only of letters, digits, ".", "-" and "_"
// (every one the call monitor gives for a known app) goes in as it came; any other is encoded
// like the name, so that a program naming itself "x&mode=ended" adds no parameter to the route.
std::string call_prompt_query(CallPromptMode mode, std::string_view app, std::string_view bundle_id);

} // namespace pellix_desktop_lib::calls
