// The failure texts and notice codes of the change queue, used verbatim.
#pragma once

#include "zarp/base/failure_codes.h"

namespace zarp::cloud_queue::errors {

inline constexpr const char* kInvalidRecordKey = "Invalid cloud record key";
inline constexpr const char* kInvalidQueueState = "Invalid cloud queue state";
// Followed by the part name, "." and the key (or "header." and the key).
inline constexpr const char* kUnknownField = "Unknown cloud queue field: ";
inline constexpr const char* kStructuredCredentials = "Structured credentials cannot be synchronized";
inline constexpr const char* kWorkspaceMetadataMissing = "Cloud workspace metadata missing";
// Codes shared with the front end: their failures carry the code as kind and text.
inline constexpr FailureCode kStaleAccount = FailureCode::cloud_stale_account;
inline constexpr FailureCode kLocalChanged = FailureCode::cloud_local_changed;
// Also the start of a queue problem: the code, ": " and the reader's description.
inline constexpr FailureCode kQueueUnreadable = FailureCode::cloud_queue_unreadable;

}  // namespace zarp::cloud_queue::errors

namespace zarp::cloud_queue::notices {

inline constexpr const char* kRepaired = "CLOUD_QUEUE_REPAIRED";
inline constexpr const char* kOlderCopyUnreadable = "CLOUD_QUEUE_OLDER_COPY_UNREADABLE";

}  // namespace zarp::cloud_queue::notices
