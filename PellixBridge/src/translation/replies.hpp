#pragma once

// The reply texts of the three translation exports. Each call asks Apertium afresh what it has, so
// a pair installed meanwhile is seen at once; nothing is kept between calls.

#include <string>

#include "translation/translate.hpp"

namespace pellix_bridge::translation {

// {"languages":[...]}: minimal identifiers, distinct and sorted; [] without Apertium.
std::string languages_reply();

// {"status":"installed"|"supported"|"unsupported"} for a request {"source","target"}; the error
// "invalid request" when it is not an object or either is missing or not text.
std::string status_reply(const char* request);

// {"texts":[...]} for a request {"source","target","texts"}, as many texts as asked; the error
// "invalid translation request" when a key is missing or of another type (also a non-text among the
// texts), an error naming the pair when no installed mode translates it, or the batch's failure.
std::string translate_reply(const char* request, const TimeLimit& limit = TimeLimit{});

} // namespace pellix_bridge::translation
