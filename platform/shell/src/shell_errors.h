// Failure texts of the shell's own operations, used verbatim. Texts with a
// placeholder use "{}" and are filled with zarp::format_text().
#pragma once

#include <string_view>

#include "zarp/base/errors.h"

namespace zarp::shell::errors {

// Sent when neither a shell operation nor the command handler takes the call: for "foo" the page
// gets "Command foo not found".
inline constexpr std::string_view kCommandNotFound = "Command {} not found";
inline constexpr std::string_view kNoAnswer = "Command {} ended without an answer";
// Four placeholders, so format_text needs four values; the command fills both the second and the
// third.
inline constexpr std::string_view kMissingArg =
    "invalid args `{}` for command `{}`: command {} missing required key {}";
// Covers text that does not parse as well as valid JSON of another kind, such as [1]. An empty
// body does not lead here, since it counts as an object without arguments.
inline constexpr std::string_view kBodyNotJson = "invalid args for command `{}`: the body is not a JSON object";
inline constexpr std::string_view kWindowNotFound = "window not found: {}";
inline constexpr std::string_view kWebviewNotFound = "webview not found: {}";
inline constexpr std::string_view kLabelTaken = "a window with the label `{}` already exists";
// Spells out the permitted characters, so it must change together with the label check.
inline constexpr std::string_view kLabelInvalid =
    "window labels may only hold letters, digits, `-`, `/`, `:` and `_`: `{}`";
inline constexpr std::string_view kParentNotFound = "parent window not found: {}";
inline constexpr std::string_view kUnknownDirectory = "unknown base directory: {}";
inline constexpr std::string_view kNoHome = "the home folder is unknown (HOME is unset)";
inline constexpr std::string_view kPathMissing = "path does not exist: {}";
inline constexpr std::string_view kNoPaths = "no paths given";
// Takes two values: what was to be started, then the reason.
inline constexpr std::string_view kLaunchFailed = "could not start {}: {}";
inline constexpr std::string_view kBadTheme = "unknown theme: {} (expected \"light\", \"dark\" or null)";
inline constexpr std::string_view kGlassUnsupported = "the window glass effect is not available on Linux";
inline constexpr std::string_view kDevtoolsOff = "the developer tools are not enabled in this build";

}  // namespace zarp::shell::errors
