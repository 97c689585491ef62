// Comparing calendar account names: the normalised form of a name, the check
// of the account a command expects against the connected one, and the guard
// that keeps one audited calendar write (or undo) on one account even when
// the user reconnects a provider in the middle of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kAccountChanged = "日历账户已变化，请连接原账户后再写入或撤回。";
}  // namespace errors

// Trimmed of Unicode white space; a CalDAV name (it holds " @ ") keeps its
// case, every other name is lower-cased by full Unicode case mapping.
std::string normalize_account_key(std::string_view account);

// kAccountChanged when an expected account is given and names another
// account than the connected one.
Status account_changed_error(const std::optional<std::string>& expected, std::string_view connected);

// The per-thread scope of one audited calendar write or undo. The write
// layer's executor creates it before it loads any credentials and drops it
// when the write ends; the first non-empty account loaded inside it (or the
// write's own expected account) is remembered. Scopes do not nest: a new one
// hides an outer one until it ends.
class AuditAccountScope {
 public:
  explicit AuditAccountScope(const std::optional<std::string>& expected_account);
  ~AuditAccountScope();
  AuditAccountScope(const AuditAccountScope&) = delete;
  AuditAccountScope& operator=(const AuditAccountScope&) = delete;

  const std::optional<std::string>& remembered_account() const { return remembered_; }

 private:
  friend Status calendar_account_guard(std::string_view connected);
  std::optional<std::string> remembered_;
  AuditAccountScope* outer_;
};

// Called whenever a provider loads the credentials of an account. Outside an
// audited write it always succeeds; inside one it refuses an account other
// than the remembered one and remembers the first non-empty one.
Status calendar_account_guard(std::string_view connected);

}  // namespace zarp::calendar
