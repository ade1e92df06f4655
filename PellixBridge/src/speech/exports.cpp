/*
 * Offers the list of speech locales and transcription as C functions that answer with a reply
 * string, with reported failures encoded as error replies. Transcription reads its request first,
 * then hands it with a progress reporter to speech::transcribe inside run_blocking.
 */
#include "PellixBridge.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "runtime/export_guard.hpp"
#include "runtime/reply.hpp"
#include "runtime/run_blocking.hpp"
#include "speech/progress_report.hpp"
#include "speech/speech_locales.hpp"
#include "speech/speech_models.hpp"
#include "speech/transcribe_request.hpp"
#include "speech/transcription.hpp"

extern "C" {

char* pellix_speech_locales(void)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([] {
        const std::vector<std::string> installed = speech::installed_locales();
        return runtime::encode_reply(speech::speech_locales_reply(installed));
    });
}

char* pellix_transcribe(const char* request_json, pellix_progress_fn callback, void* context)
{
    using namespace pellix_bridge;
    // The request is read on the calling thread, so a bad one is answered before any work starts
    // and the callback is never called for it.
    std::optional<speech::TranscribeRequest> request;
    try {
        request = speech::read_transcribe_request(request_json);
    } catch (const std::exception& error) {
        // The lambda reads the message through a reference to the caught exception, so the reply
        // has to be built inside this handler, while the exception is alive.
        return runtime::guard_reply_export([&error] { return runtime::error_reply(error.what()); });
    }
    if (!request)
        return runtime::guard_reply_export([] { return runtime::error_reply(speech::invalid_request_message); });
    // The lambda borrows the request from this stack frame, so it must have run to its end before
    // the function returns.
    return runtime::run_blocking([&request, callback, context] {
        speech::ProgressReport progress(callback, context);
        auto reply = speech::transcribe(*request, progress);
        if (!reply)
            return runtime::error_reply(reply.error().message());
        return runtime::encode_reply(*reply);
    });
}

} // extern "C"
