// Texts every provider branch of the writes shares.
#pragma once

#include "zarp/calendar/google/google_requests.h"

namespace zarp::calendar::errors {

inline constexpr const char* kUnsupportedSource = "不支持的日历来源";
inline constexpr const char* kCreateIdConflict = "日程创建标识冲突";
inline constexpr const char* kNoCreateId = "缺少日程创建标识";
inline constexpr const char* kEventDeleted = "日程已被删除，请同步后重试";
// The same text as Google's 412 answer: one version conflict for every provider.
inline constexpr const char* kEventChangedElsewhere = google::errors::kChangedElsewhere;

}  // namespace zarp::calendar::errors
