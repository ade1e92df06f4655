/*
 * Asks the media module to list speech locales and to transcribe one audio track of a movie. Each
 * function fetches its entry point from BridgeApi, calls it and hands the returned C string to
 * decode_bridge_reply, which reads it through the Schema specializations at the top. Those have to
 * be declared before the functions, because decoding a reply type instantiates its schema.
 */
#include "pellix_macos_bridge/speech.hpp"

#include <tuple>

#include "pellix_core/json/schema.hpp"
#include "pellix_core/json/utf8.hpp"

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::SpeechWord> {
    using SpeechWord = pellix_macos_bridge::ffi::SpeechWord;
    static constexpr TypeInfo info{"SpeechWord", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{
        required("start", &SpeechWord::start),
        required("end", &SpeechWord::end),
        required("text", &SpeechWord::text),
    };
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::SpeechSegment> {
    using SpeechSegment = pellix_macos_bridge::ffi::SpeechSegment;
    static constexpr TypeInfo info{"SpeechSegment", "pellix_macos_bridge::ffi"};
    // The words are the one defaulted member: a segment may arrive without them, while start, end
    // and text have to be present.
    static constexpr auto fields = std::tuple{
        required("start", &SpeechSegment::start),
        required("end", &SpeechSegment::end),
        required("text", &SpeechSegment::text),
        defaulted("words", &SpeechSegment::words),
    };
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::SpeechResult> {
    using SpeechResult = pellix_macos_bridge::ffi::SpeechResult;
    static constexpr TypeInfo info{"SpeechResult", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{
        required("locale", &SpeechResult::locale),
        required("segments", &SpeechResult::segments),
    };
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::SpeechLocales> {
    using SpeechLocales = pellix_macos_bridge::ffi::SpeechLocales;
    static constexpr TypeInfo info{"SpeechLocales", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{
        required("supported", &SpeechLocales::supported),
        required("installed", &SpeechLocales::installed),
    };
};

namespace pellix_macos_bridge::ffi {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::json::Node;

Result<SpeechLocales> speech_locales(const BridgeApi& api)
{
    auto* list = PELLIX_TRY(require(api.speech_locales, "pellix_speech_locales"));
    return decode_bridge_reply<SpeechLocales>(api, list());
}

Result<SpeechResult> transcribe_track(const BridgeApi& api, const std::filesystem::path& movie, std::uint32_t track,
    const std::string& locale, const ProgressFn& on_progress)
{
    const std::string& path = movie.native();
    // Repair alters only text that is not valid UTF-8, so a difference means JSON could not carry
    // this path unchanged. Sending the repaired form would name another file.
    if (pellix_core::json::repair_utf8(path) != path)
        return std::unexpected(CoreError::invalid_input("the movie's path is not UTF-8"));
    auto* transcribe = PELLIX_TRY(require(api.transcribe, "pellix_transcribe"));
    Node::Object request;
    request.emplace_back("path", Node(path));
    request.emplace_back("audioTrack", Node::integer(std::uint64_t{track}));
    request.emplace_back("locale", Node(locale));
    // Kept in a named string because c_str() points into it and must stay valid for the whole
    // call.
    const std::string text = json_cstring(Node(std::move(request)));
    // The closure is borrowed: the module calls it only until pellix_transcribe returns.
    const bool reports = static_cast<bool>(on_progress);
    // An empty on_progress is sent as two null pointers, so the trampoline is never handed an
    // empty function to call. The const_cast is there because the context parameter is an untyped,
    // non-const pointer.
    char* reply = transcribe(text.c_str(), reports ? &progress_trampoline : nullptr,
        reports ? const_cast<ProgressFn*>(&on_progress) : nullptr);
    return decode_bridge_reply<SpeechResult>(api, reply);
}

} // namespace pellix_macos_bridge::ffi
