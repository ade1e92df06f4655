#include "pellix_core/domain/permission.hpp"

#include <fmt/format.h>

#include "pellix_core/domain/permission_json.hpp"

namespace pellix_core::domain::permission {
namespace {

using KindCodec = json::Codec<PermissionKind>;

// The module answers these two only where the operating system gates requests on how the
// application was started and on its declared usage texts; the wording is that of this platform.
constexpr std::string_view not_started_as_app_message =
    "The system only lets Pellix ask for this when it runs as the installed Pellix application. This copy was "
    "started from a terminal, so the system would credit the request to that app. Start Pellix from its "
    "application launcher and allow it there.";
constexpr std::string_view missing_usage_description_template = "{} needs a usage description in the desktop entry";
constexpr std::string_view unknown_answer_template = "bridge returned {} for {}";

constexpr std::int32_t not_started_as_app_code = -3;
constexpr std::int32_t missing_usage_description_code = -2;

} // namespace

PermissionStatus PermissionStatus::of(PermissionKind kind, PermissionState state)
{
    return {kind, state, is_required(kind)};
}

bool is_required(PermissionKind kind)
{
    return kind == PermissionKind::ScreenRecording || kind == PermissionKind::Microphone;
}

json::JsonResult<PermissionKind> kind_from_name(std::string_view name, const json::Node* value)
{
    PermissionKind kind{};
    auto read = KindCodec::read_named(name, value, kind);
    if (!read)
        return std::unexpected(std::move(read).error());
    return kind;
}

const char* permission_cstring(PermissionKind kind)
{
    // The schema keeps each name in a zero-filled constant, so its text is NUL-terminated.
    return KindCodec::name_of(kind).data();
}

Result<PermissionState> permission_answer(PermissionKind kind, std::int32_t code)
{
    if (code >= 0 && code <= static_cast<std::int32_t>(PermissionState::Restricted))
        return static_cast<PermissionState>(code);
    std::string_view name = KindCodec::name_of(kind);
    if (code == not_started_as_app_code)
        return std::unexpected(CoreError::permission_denied(std::string(not_started_as_app_message)));
    if (code == missing_usage_description_code)
        return std::unexpected(CoreError::platform(fmt::format(missing_usage_description_template, name)));
    return std::unexpected(CoreError::platform(fmt::format(unknown_answer_template, code, name)));
}

} // namespace pellix_core::domain::permission
