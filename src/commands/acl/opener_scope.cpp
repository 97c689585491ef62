/*
 * Tests URLs against allow and deny globs and words the refusal; the check and the text are
 * separate calls.
 */
#include "zarp/acl/opener_scope.h"

#include <algorithm>

#include "zarp/acl/errors.h"
#include "zarp/acl/glob.h"
#include "zarp/base/errors.h"

namespace zarp::acl {

bool url_in_scope(const UrlScope& scope, std::string_view url) {
  auto matches = [&](std::string_view pattern) { return glob_match(pattern, url); };
  // With no allow patterns any_of is false, so an empty scope refuses every URL.
  return std::any_of(scope.allow.begin(), scope.allow.end(), matches) &&
         std::none_of(scope.deny.begin(), scope.deny.end(), matches);
}

bool opener_url_allowed(std::string_view url) { return url_in_scope(opener_url_scope(), url); }

std::string opener_refusal_text(std::string_view url) { return format_text(errors::kUrlNotAllowed, {url}); }

}  // namespace zarp::acl
