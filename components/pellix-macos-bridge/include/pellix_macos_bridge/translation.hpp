#pragma once

// Translation through the media module: the languages it can translate, whether one pair can be
// translated now, and translating one batch of texts. Each call blocks until the module answers
// (a batch can take seconds); the module keeps nothing between calls.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/domain/transcript.hpp"
#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi {

using pellix_core::domain::transcript::TranslationStatus;

// The module's languages as it lists them (minimal identifiers, sorted, each once).
pellix_core::Result<std::vector<std::string>> translation_languages(const BridgeApi& api);

// Whether translating from `source` into `target` is possible now, after installing its data, or
// not at all; a status name the core does not know is a Serialization error.
pellix_core::Result<TranslationStatus> translation_status(
    const BridgeApi& api, std::string_view source, std::string_view target);

// The translations of `texts`, position by position. A reply holding another number of texts is
// Platform "translation returned a different number of lines", never a partial result.
pellix_core::Result<std::vector<std::string>> translate(
    const BridgeApi& api, std::string_view source, std::string_view target, std::span<const std::string> texts);

} // namespace pellix_macos_bridge::ffi
