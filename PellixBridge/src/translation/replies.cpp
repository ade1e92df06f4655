/*
 * Turns JSON requests into JSON replies about languages, pair status and translations. The readers
 * return nullopt for any malformed request, which the reply functions turn into one error text
 * each. A well-formed request is matched against a fresh list of installed modes, and
 * translate_reply passes the chosen mode and the texts on to translate_batch. Failures come back
 * as error replies in the same string form as results.
 */
#include "translation/replies.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "runtime/reply.hpp"
#include "runtime/request.hpp"
#include "translation/apertium.hpp"
#include "translation/language_codes.hpp"
#include "translation/packaged_pairs.hpp"

namespace pellix_bridge::translation {
namespace {

using pellix_core::json::Node;

// The languages as the request spelled them; they are reduced to minimal form only when compared,
// so error texts can quote the caller's own spelling.
struct Pair {
    std::string source;
    std::string target;
};

struct Batch {
    Pair pair;
    std::vector<std::string> texts;
};

// A missing key and a value that is not text both give nullopt, so callers need a single check.
std::optional<std::string> text_member(const Node& request, std::string_view key)
{
    const Node* value = request.find(key);
    if (value == nullptr || value->as_string() == nullptr)
        return std::nullopt;
    return *value->as_string();
}

std::optional<Pair> read_pair(const Node& request)
{
    std::optional<std::string> source = text_member(request, "source");
    std::optional<std::string> target = text_member(request, "target");
    if (!source || !target)
        return std::nullopt;
    return Pair{std::move(*source), std::move(*target)};
}

// All or nothing: one item that is not text rejects the whole batch, because dropping it would
// shift the positions of the texts after it. An empty array is accepted.
std::optional<Batch> read_batch(const char* text)
{
    const std::optional<Node> request = runtime::parse_json_object(text);
    if (!request)
        return std::nullopt;
    std::optional<Pair> pair = read_pair(*request);
    const Node* texts = request->find("texts");
    if (!pair || texts == nullptr || texts->as_array() == nullptr)
        return std::nullopt;
    Batch batch{std::move(*pair), {}};
    for (const Node& item : *texts->as_array()) {
        if (item.as_string() == nullptr)
            return std::nullopt;
        batch.texts.push_back(*item.as_string());
    }
    return batch;
}

// Installed modes are asked first, since an installed pair may well be in the package table too.
// The views returned point at string literals and outlive the call.
std::string_view status_name(const Pair& pair)
{
    const std::vector<Mode> modes = installed_modes();
    if (find_mode(modes, pair.source, pair.target))
        return "installed";
    const std::optional<std::string> source = minimal_language(pair.source);
    // Either language may be unreadable, and the table is consulted only when both have a minimal
    // form.
    const std::optional<std::string> target = minimal_language(pair.target);
    if (source && target && is_packaged_pair(*source, *target))
        return "supported";
    return "unsupported";
}

std::string texts_reply(const std::vector<std::string>& texts)
{
    Node::Array items;
    items.reserve(texts.size());
    for (const std::string& text : texts)
        items.emplace_back(text);
    Node::Object members;
    members.emplace_back("texts", Node(std::move(items)));
    return runtime::encode_reply(Node(std::move(members)));
}

} // namespace

std::string languages_reply()
{
    Node::Array languages;
    // The vector returned owns its strings and lives for the whole loop, so each can be moved into
    // its node.
    for (std::string& language : mode_languages(installed_modes()))
        languages.emplace_back(std::move(language));
    Node::Object members;
    members.emplace_back("languages", Node(std::move(languages)));
    return runtime::encode_reply(Node(std::move(members)));
}

std::string status_reply(const char* request)
{
    const std::optional<Node> object = runtime::parse_json_object(request);
    // Text that is not an object and an object without a proper pair both end as an empty pair,
    // and so share one error.
    const std::optional<Pair> pair = object ? read_pair(*object) : std::nullopt;
    if (!pair)
        return runtime::error_reply("invalid request");
    Node::Object members;
    members.emplace_back("status", Node(status_name(*pair)));
    return runtime::encode_reply(Node(std::move(members)));
}

std::string translate_reply(const char* request, const TimeLimit& limit)
{
    const std::optional<Batch> batch = read_batch(request);
    if (!batch)
        return runtime::error_reply("invalid translation request");
    const std::vector<Mode> modes = installed_modes();
    // The mode is looked up even for an empty batch, so a pair without a mode is an error whether
    // or not there are texts.
    const std::optional<Mode> mode = find_mode(modes, batch->pair.source, batch->pair.target);
    if (!mode) {
        return runtime::error_reply(fmt::format(
            "no installed Apertium mode translates {} to {}", batch->pair.source, batch->pair.target));
    }
    // The mode passed on comes from the installed list; the request's language strings serve only
    // for the lookup and the error text.
    auto translations = translate_batch(*mode, batch->texts, limit);
    if (!translations)
        return runtime::error_reply(translations.error().message());
    return texts_reply(*translations);
}

} // namespace pellix_bridge::translation
