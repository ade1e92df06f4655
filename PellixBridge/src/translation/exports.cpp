/*
 * Gives the translation calls C linkage and runs each reply function inside guard_reply_export.
 * The request pointer is captured as it is, with no copy of the text, and reading it is left to
 * the reply function.
 */
#include "PellixBridge.h"

#include "runtime/export_guard.hpp"
#include "translation/replies.hpp"

extern "C" {

char* pellix_translation_languages(void)
{
    using namespace pellix_bridge;
    return runtime::guard_reply_export([] { return translation::languages_reply(); });
}

char* pellix_translation_status(const char* request_json)
{
    using namespace pellix_bridge;
    return runtime::guard_reply_export([request_json] { return translation::status_reply(request_json); });
}

char* pellix_translate(const char* request_json)
{
    using namespace pellix_bridge;
    return runtime::guard_reply_export([request_json] { return translation::translate_reply(request_json); });
}

} // extern "C"
