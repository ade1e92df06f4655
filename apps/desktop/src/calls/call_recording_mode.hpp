#pragma once

// How the user asked a detected call to be recorded: the JSON string "audio" or "screen".

#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::calls {

enum class CallRecordingMode { Audio, Screen };

} // namespace pellix_desktop_lib::calls

namespace pellix_core::json {

template <>
struct EnumSchema<pellix_desktop_lib::calls::CallRecordingMode> {
    using CallRecordingMode = pellix_desktop_lib::calls::CallRecordingMode;
    static constexpr TypeInfo info{
        "CallRecordingMode", "pellix_desktop_lib::calls", " How a detected call should be recorded."};
    static constexpr std::array variants{
        enum_variant(CallRecordingMode::Audio, "Audio", " Call audio and your mic only."),
        enum_variant(CallRecordingMode::Screen, "Screen", " The main display plus call audio and your mic."),
    };
};

} // namespace pellix_core::json
