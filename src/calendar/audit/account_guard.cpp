#include "zarp/calendar/audit/account_guard.h"

#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

thread_local AuditAccountScope* current_scope = nullptr;

}  // namespace

std::string normalize_account_key(std::string_view account) {
  std::string_view trimmed = trim_unicode_white_space(account);
  if (trimmed.find(" @ ") != std::string_view::npos) return std::string(trimmed);
  return unicode_lower(trimmed);
}

Status account_changed_error(const std::optional<std::string>& expected, std::string_view connected) {
  if (!expected) return ok();
  if (normalize_account_key(*expected) == normalize_account_key(connected)) return ok();
  return fail(errors::kAccountChanged);
}

AuditAccountScope::AuditAccountScope(const std::optional<std::string>& expected_account) : outer_(current_scope) {
  if (expected_account) {
    std::string key = normalize_account_key(*expected_account);
    if (!key.empty()) remembered_ = std::move(key);
  }
  current_scope = this;
}

AuditAccountScope::~AuditAccountScope() { current_scope = outer_; }

Status calendar_account_guard(std::string_view connected) {
  AuditAccountScope* scope = current_scope;
  if (!scope) return ok();
  if (scope->remembered_) ZARP_TRY_STATUS(account_changed_error(scope->remembered_, connected));
  if (!is_blank(connected)) scope->remembered_ = normalize_account_key(connected);
  return ok();
}

}  // namespace zarp::calendar
