// Failure texts of the island bridge, shown or passed on exactly as written.
#pragma once

namespace zarp::island::errors {

inline constexpr const char* kInvalidRevision = "Invalid island revision";
inline constexpr const char* kInvalidSnapshot = "Invalid island snapshot";
inline constexpr const char* kInvalidPreferences = "Invalid island preferences";
inline constexpr const char* kPreferencesUnavailable = "Invalid or unavailable island preferences";
inline constexpr const char* kChannelClosed = "channel closed";
inline constexpr const char* kInvalidAgentSession = "Invalid agent session";
// Returned when the id is not pending: it was never admitted, was already answered, or was removed
// after its 60 seconds.
inline constexpr const char* kUnknownAcknowledgment = "Unknown island action acknowledgment";
// Sent with the code "stale" for a revision that is missing, malformed or different, and also for
// an action the bridge does not know.
inline constexpr const char* kStale = "工作区尚未就绪或已更新，请重试";
// Sent with the code "busy" when 64 unexpired requests are already open.
inline constexpr const char* kBusy = "Too many pending island actions";
inline constexpr const char* kInvalidSessionRequest = "Invalid agent session request";
inline constexpr const char* kInvalidImage = "Invalid image";
inline constexpr const char* kUnsupportedImage = "Unsupported image";
inline constexpr const char* kImageTooLarge = "Image too large";
inline constexpr const char* kIslandUnavailable = "Island is unavailable";

}  // namespace zarp::island::errors
