// The stored Dida365 subscription: the normalised feed link and its account
// label, kept in the credential store under "dida-calendar".
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kDidaUnavailable = "滴答清单订阅不可用，请重新连接或解锁凭据存储";
inline constexpr const char* kDidaStoredInvalid = "保存的滴答清单订阅无效，请重新连接";
inline constexpr const char* kDidaSwitched = "同步期间滴答清单订阅已更换，请重新同步";
inline constexpr const char* kDidaUnexpected = "滴答清单订阅返回了意外响应";
inline constexpr const char* kDidaCache = "滴答清单订阅缓存不可用";
inline constexpr const char* kDidaRevoked = "滴答清单订阅已过期或被撤销，请重新生成订阅链接";
inline constexpr const char* kDidaUnreachable = "无法连接滴答清单订阅，已保留现有日程";
inline constexpr const char* kDidaTooManyRedirects = "滴答清单订阅重定向次数过多";
inline constexpr const char* kDidaResponse = "滴答清单日历响应无效";
inline constexpr const char* kDidaSave = "无法保存滴答清单订阅";
}  // namespace errors

inline constexpr const char* kDidaCredentialAccount = "dida-calendar";

struct DidaSubscription {
  std::string url;
  std::string account;
  bool operator==(const DidaSubscription&) const = default;
};

std::string dida_subscription_to_json(const DidaSubscription& subscription);
// An object with both members (others ignored, none twice) or the array
// [url, account].
Result<DidaSubscription> dida_subscription_from_json(std::string_view text);

// kDidaUnavailable when nothing is stored or the store fails,
// kDidaStoredInvalid when the text is not a subscription.
Result<DidaSubscription> load_dida_subscription();

}  // namespace zarp::calendar
