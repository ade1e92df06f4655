#pragma once

#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/domain/transcript.hpp"

namespace pellix_core::json {

template <>
struct Schema<domain::transcript::SearchHit> {
    using SearchHit = domain::transcript::SearchHit;
    static constexpr TypeInfo info{"SearchHit", "pellix_core::domain::transcript",
        " A library search result with a snippet of matching transcript text."};
    static constexpr auto fields = std::tuple{
        required("recording", &SearchHit::recording),
        optional("snippet", &SearchHit::snippet),
    };
};

} // namespace pellix_core::json
