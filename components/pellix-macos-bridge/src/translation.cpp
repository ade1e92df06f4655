/*
 * Wraps the media module's translation calls: listing languages, asking the status of a language
 * pair and translating a batch of texts. Requests are JSON objects built on the shared source and
 * target members, and go out as C strings. The list and text replies are decoded into small
 * private structs, while the status reply is taken as raw text and parsed by the transcript domain
 * code.
 */
#include "pellix_macos_bridge/translation.hpp"

#include <tuple>
#include <utility>

#include "pellix_core/json/schema.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

struct LanguagesReply {
    std::vector<std::string> languages;
};

struct TextsReply {
    std::vector<std::string> texts;
};

} // namespace
} // namespace pellix_macos_bridge::ffi

// The specialization has to stand outside pellix_macos_bridge::ffi, which is why that namespace is
// closed above and reopened below. The struct's unnamed namespace does not get in the way of the
// qualified name within this source file.
template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::LanguagesReply> {
    static constexpr TypeInfo info{"Reply", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{required("languages", &pellix_macos_bridge::ffi::LanguagesReply::languages)};
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::TextsReply> {
    static constexpr TypeInfo info{"Reply", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{required("texts", &pellix_macos_bridge::ffi::TextsReply::texts)};
};

namespace pellix_macos_bridge::ffi {
namespace {

namespace json = pellix_core::json;
using pellix_core::CoreError;
using pellix_core::Result;

json::Node::Object pair_members(std::string_view source, std::string_view target)
{
    return json::Node::Object{
        {"source", json::Node(source)},
        {"target", json::Node(target)},
    };
}

} // namespace

Result<std::vector<std::string>> translation_languages(const BridgeApi& api)
{
    auto* list = PELLIX_TRY(require(api.translation_languages, "pellix_translation_languages"));
    LanguagesReply reply = PELLIX_TRY(decode_bridge_reply<LanguagesReply>(api, list()));
    // A member of a local is not moved implicitly on return, so without std::move the whole vector
    // would be copied.
    return std::move(reply.languages);
}

Result<TranslationStatus> translation_status(const BridgeApi& api, std::string_view source, std::string_view target)
{
    auto* status = PELLIX_TRY(require(api.translation_status, "pellix_translation_status"));
    const std::string request = json_cstring(json::Node(pair_members(source, target)));
    const std::optional<std::string> reply = take_bridge_string(api, status(request.c_str()));
    // This reply bypasses decode_bridge_reply, so the case of no reply has to be handled here
    // before the optional is dereferenced.
    if (!reply)
        return std::unexpected(CoreError::platform("bridge returned nothing"));
    return pellix_core::domain::transcript::read_translation_status(*reply);
}

Result<std::vector<std::string>> translate(
    const BridgeApi& api, std::string_view source, std::string_view target, std::span<const std::string> texts)
{
    auto* translate_texts = PELLIX_TRY(require(api.translate, "pellix_translate"));
    json::Node::Array items;
    items.reserve(texts.size());
    for (const std::string& text : texts)
        items.emplace_back(text);
    json::Node::Object members = pair_members(source, target);
    members.emplace_back("texts", json::Node(std::move(items)));
    const std::string request = json_cstring(json::Node(std::move(members)));
    TextsReply reply = PELLIX_TRY(decode_bridge_reply<TextsReply>(api, translate_texts(request.c_str())));
    // Three texts sent and two returned is an error, since the caller could no longer match lines
    // by position. An empty input is still sent, and then an empty list is the only accepted
    // answer.
    if (reply.texts.size() != texts.size())
        return std::unexpected(CoreError::platform("translation returned a different number of lines"));
    return std::move(reply.texts);
}

} // namespace pellix_macos_bridge::ffi
