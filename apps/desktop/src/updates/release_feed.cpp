/*
 * Turns the feed's JSON text into a Release for one platform, stopping at the first problem with
 * an invalid-input error that says what is wrong. The small helpers look up a member and check its
 * type, while parse_release_feed fixes the order: document, version, notes, then the platform's
 * entry.
 */
#include "updates/release_feed.hpp"

#include <fmt/format.h>

#include "pellix_core/json/parse.hpp"

namespace pellix_desktop_lib::updates {

namespace {

using pellix_core::CoreError;
using pellix_core::json::Node;

// Null means either that `object` is not an object or that the key is absent. With repeated keys
// the first match wins. The pointer leads into the parsed tree and is good only as long as that
// tree lives.
const Node* member(const Node& object, std::string_view key)
{
    const auto* members = object.as_object();
    if (!members)
        return nullptr;
    for (const auto& [name, value] : *members) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

pellix_core::Result<std::string> text_member(const Node& object, std::string_view key, std::string_view where)
{
    const Node* value = member(object, key);
    if (!value || !value->as_string())
        return std::unexpected(CoreError::invalid_input(fmt::format("the feed's {} has no text `{}`", where, key)));
    return *value->as_string();
}

// A missing member and an explicit null both mean no notes; an empty text stays an empty text.
pellix_core::Result<std::optional<std::string>> notes_member(const Node& feed)
{
    const Node* notes = member(feed, "notes");
    if (!notes || notes->is_null())
        return std::nullopt;
    if (!notes->as_string())
        return std::unexpected(CoreError::invalid_input("the feed's `notes` is neither text nor null"));
    return *notes->as_string();
}

} // namespace

pellix_core::Result<Release> parse_release_feed(std::string_view text, std::string_view platform)
{
    auto tree = pellix_core::json::parse(text);
    if (!tree)
        return std::unexpected(CoreError::invalid_input(fmt::format("the feed is not JSON: {}", tree.error().message())));
    if (!tree->as_object())
        return std::unexpected(CoreError::invalid_input("the feed is not a JSON object"));
    Release release;
    release.version = PELLIX_TRY(text_member(*tree, "version", "release"));
    release.semantic_version = PELLIX_TRY(parse_semantic_version(release.version));
    release.notes = PELLIX_TRY(notes_member(*tree));
    const Node* platforms = member(*tree, "platforms");
    // A `platforms` that is not an object also yields null here, so it ends in the same error as a
    // missing platform.
    const Node* entry = platforms ? member(*platforms, platform) : nullptr;
    if (!entry || !entry->as_object())
        return std::unexpected(CoreError::invalid_input(fmt::format("the feed offers nothing for {}", platform)));
    release.url = PELLIX_TRY(text_member(*entry, "url", platform));
    release.signature = PELLIX_TRY(text_member(*entry, "signature", platform));
    return release;
}

} // namespace pellix_desktop_lib::updates
