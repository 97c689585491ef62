#include "zarp/calendar/audit/account_guard.h"

#include <memory>

#include <unicode/ucasemap.h>

#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

thread_local AuditAccountScope* current_scope = nullptr;

// Full Unicode lower case (not locale-tailored); ASCII lower case when ICU
// refuses the text.
std::string unicode_lower(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), ucasemap_close);
  if (U_FAILURE(status)) return ascii_lower(text);
  std::string out(text.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                          static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return ascii_lower(text);
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return ascii_lower(text);
}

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
