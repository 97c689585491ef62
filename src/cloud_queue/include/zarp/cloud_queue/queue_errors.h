// The failure texts and notice codes of the change queue, used verbatim.
#pragma once

namespace zarp::cloud_queue::errors {

inline constexpr const char* kInvalidRecordKey = "Invalid cloud record key";
inline constexpr const char* kInvalidQueueState = "Invalid cloud queue state";
// Followed by the part name, "." and the key (or "header." and the key).
inline constexpr const char* kUnknownField = "Unknown cloud queue field: ";
inline constexpr const char* kStructuredCredentials = "Structured credentials cannot be synchronized";
inline constexpr const char* kStaleAccount = "CLOUD_STALE_ACCOUNT";
inline constexpr const char* kLocalChanged = "CLOUD_LOCAL_CHANGED";
inline constexpr const char* kWorkspaceMetadataMissing = "Cloud workspace metadata missing";
inline constexpr const char* kQueueUnreadable = "CLOUD_QUEUE_UNREADABLE";

}  // namespace zarp::cloud_queue::errors

namespace zarp::cloud_queue::notices {

inline constexpr const char* kRepaired = "CLOUD_QUEUE_REPAIRED";
inline constexpr const char* kOlderCopyUnreadable = "CLOUD_QUEUE_OLDER_COPY_UNREADABLE";

}  // namespace zarp::cloud_queue::notices
