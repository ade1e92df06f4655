#pragma once

// The title a new recording gets.

#include <ctime>
#include <string>
#include <string_view>

#include "pellix_core/domain/capture_request.hpp"

namespace pellix_desktop_lib::flow {

// The local time now, as titles show it.
std::tm local_time_now();
// The time as titles show it: "2025-03-04 at 09.07".
std::string title_date(const std::tm& local_time);

// The name a call app is known by in titles: the known call apps by their bundle identifier, any
// other app by the text after the identifier's last "." (the whole identifier without one).
std::string call_app_name(std::string_view bundle_id);

// The request's own title, exactly as given, when it holds anything but Unicode white space (a
// text that is not UTF-8 counts as holding something); otherwise a title made of `local_time`
// ("2025-03-04 at 09.07") and what is recorded: "Recording …" with video, "Call …" for audio
// only, "Zoom call …" for one call app's audio only.
std::string recording_title(const pellix_core::domain::capture::RecordingRequest& request, const std::tm& local_time);

} // namespace pellix_desktop_lib::flow
