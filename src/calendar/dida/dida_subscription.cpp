#include "zarp/calendar/dida/dida_subscription.h"

#include "zarp/base/json_read.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar {

std::string dida_subscription_to_json(const DidaSubscription& subscription) {
  Json value = Json::object();
  value["url"] = subscription.url;
  value["account"] = subscription.account;
  return dump_json(value);
}

namespace {

Result<DidaSubscription> dida_subscription_from_value(const Json& value) {
  if (value.is_array()) {
    if (value.size() != 2) return fail(invalid_length_text(value.size(), "struct DidaSubscription with 2 elements"));
    // Each member is read into its own variable: a failure returning from
    // inside a braced initializer would leak the members already built.
    std::string url = ZARP_TRY(to_string_value(value[0]));
    std::string account = ZARP_TRY(to_string_value(value[1]));
    return DidaSubscription{std::move(url), std::move(account)};
  }
  ZARP_TRY_STATUS(expect_object(value, "struct DidaSubscription"));
  std::string url = ZARP_TRY(get_string(value, "url"));
  std::string account = ZARP_TRY(get_string(value, "account"));
  return DidaSubscription{std::move(url), std::move(account)};
}

}  // namespace

Result<DidaSubscription> dida_subscription_from_json(std::string_view text) {
  return read_json_text<DidaSubscription>(text, &dida_subscription_from_value, ReadFailurePosition::none);
}

Result<DidaSubscription> load_dida_subscription() {
  credentials::ReadResult stored = credentials::credential_read(credentials::app_service(), kDidaCredentialAccount);
  if (!stored.ok() || !stored.value()) return fail(errors::kDidaUnavailable);
  Result<DidaSubscription> subscription = dida_subscription_from_json(**stored);
  if (!subscription.ok()) return fail(errors::kDidaStoredInvalid);
  return subscription;
}

}  // namespace zarp::calendar
