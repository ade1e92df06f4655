#pragma once

// What record_call records: the request it builds from the call, the settings and the displays,
// without touching any of them, so that every member can be checked with a fixed clock.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/call_recording_mode.hpp"
#include "pellix_core/config.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/domain/capture_targets.hpp"
#include "pellix_integrations/service/call_app.hpp"

namespace pellix_desktop_lib::commands::calls {

using pellix_core::domain::capture::DisplayInfo;
using pellix_core::domain::capture::RecordingRequest;
using pellix_desktop_lib::calls::CallRecordingMode;

// The name of the app whose call has this bundle identifier (exactly), the first such; "Call"
// when it is in no call.
std::string name_in_calls(const std::vector<pellix_integrations::service::CallApp>& calls, std::string_view bundle_id);

// "Zoom call 2026-03-05 at 09.07".
std::string call_title(std::string_view app_name, const std::tm& local_time);

// The main display, else the first; none without a display.
std::optional<DisplayInfo> call_display(const std::vector<DisplayInfo>& displays);

// Both audio sources, all apps' audio, no camera, no shortcuts; `display` is recorded only in
// "screen" mode, and only then does the cursor setting apply. The desktop icons follow the
// settings either way.
RecordingRequest call_request(CallRecordingMode mode, const std::optional<DisplayInfo>& display, std::string title,
    const pellix_core::config::CaptureDefaults& capture);

} // namespace pellix_desktop_lib::commands::calls
