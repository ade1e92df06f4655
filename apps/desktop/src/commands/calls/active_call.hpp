/*
 * Holds one call as two strings and tells the JSON layer how to write it. Both fields are
 * required, and their keys match the member names, so renaming a key changes what the page
 * receives.
 */
#pragma once

// A call in progress, for the "record this call" banner.

#include <string>

#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::commands::calls {

struct ActiveCall {
    std::string app;
    std::string bundle_id;

    friend bool operator==(const ActiveCall&, const ActiveCall&) = default;
};

} // namespace pellix_desktop_lib::commands::calls

namespace pellix_core::json {

template <>
struct Schema<pellix_desktop_lib::commands::calls::ActiveCall> {
    using ActiveCall = pellix_desktop_lib::commands::calls::ActiveCall;
    static constexpr TypeInfo info{"ActiveCall", "pellix_desktop_lib::commands::calls"};
    static constexpr auto fields =
        std::tuple{required("app", &ActiveCall::app), required("bundle_id", &ActiveCall::bundle_id)};
};

} // namespace pellix_core::json
