#pragma once

// The languages speech can be recognised in: every one the recogniser knows, and those whose
// model is installed.

#include <string>
#include <vector>

#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::commands::transcripts {

struct SpeechLanguages {
    std::vector<std::string> supported;
    std::vector<std::string> installed;

    friend bool operator==(const SpeechLanguages&, const SpeechLanguages&) = default;
};

} // namespace pellix_desktop_lib::commands::transcripts

namespace pellix_core::json {

template <>
struct Schema<pellix_desktop_lib::commands::transcripts::SpeechLanguages> {
    using SpeechLanguages = pellix_desktop_lib::commands::transcripts::SpeechLanguages;
    static constexpr TypeInfo info{"SpeechLanguages", "pellix_desktop_lib::commands::transcripts"};
    static constexpr bool lists_by_reference = true;
    static constexpr auto fields =
        std::tuple{required("supported", &SpeechLanguages::supported), required("installed", &SpeechLanguages::installed)};
};

} // namespace pellix_core::json
