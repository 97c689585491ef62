/*
 * Decides whether a page may call a command key, given the window and web view it sits in. The
 * page origin is first reduced to one local flag; each grant must then pass on origin and on at
 * least one label. Deny entries are tested before grants and on origin alone. A key that finds no
 * admitting grant ends in the refusal text, so a missing table entry refuses the call.
 */
#include "zarp/acl/authorize.h"

#include <algorithm>

#include "zarp/acl/errors.h"
#include "zarp/acl/glob.h"
#include "zarp/base/errors.h"

namespace zarp::acl {
namespace {

constexpr std::string_view kPluginScheme = "zarp-plugin";
constexpr std::string_view kPluginBridge = "plugin_bridge";

// An empty remote_origin admits local pages alone, and a filled one admits remote pages alone, so
// no single grant serves both.
bool origin_admits(const Grant& grant, bool page_local, OriginKind origin, std::string_view origin_text) {
  if (grant.remote_origin.empty()) return page_local;
  return origin == OriginKind::remote && glob_match(grant.remote_origin, origin_text);
}

bool any_matches(std::span<const std::string_view> patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view p) { return label_matches(p, label); });
}

// Once the origin passes, either label is enough. An empty pattern list matches nothing, so a
// grant with neither windows nor web views admits no call.
bool grant_admits(const Grant& g, bool page_local, OriginKind origin, std::string_view origin_text,
                  std::string_view window_label, std::string_view webview_label) {
  return origin_admits(g, page_local, origin, origin_text) &&
         (any_matches(g.webviews, webview_label) || any_matches(g.windows, window_label));
}

}  // namespace

bool page_is_local(OriginKind origin, std::string_view origin_text, std::string_view key) {
  switch (origin) {
    case OriginKind::app:
    case OriginKind::dev_server: return true;
    case OriginKind::remote: return false;
    case OriginKind::app_scheme: {
      // Media and vault pages show content of the user's files: they get
      // nothing. Plugin pages reach the core only through the bridge. Any
      // scheme not recognised here is refused rather than trusted.
      auto colon = origin_text.find(':');
      if (colon == std::string_view::npos) return false;
      return origin_text.substr(0, colon) == kPluginScheme && key == kPluginBridge;
    }
  }
  return false;
}

std::vector<const Grant*> matching_grants(const AclTables& tables, std::string_view key, std::string_view window_label,
                                          std::string_view webview_label, OriginKind origin,
                                          std::string_view origin_text) {
  std::vector<const Grant*> found;
  const GrantEntry* entry = find_entry(tables.grants, key);
  if (entry == nullptr) return found;
  const bool local = page_is_local(origin, origin_text, key);
  // Iterate by reference: the returned pointers refer to the table's own grants and are valid only
  // while that storage lives.
  for (const Grant& g : entry->grants)
    if (grant_admits(g, local, origin, origin_text, window_label, webview_label)) found.push_back(&g);
  return found;
}

std::optional<std::string> authorize(const AclTables& tables, std::string_view key, std::string_view window_label,
                                     std::string_view webview_label, OriginKind origin, std::string_view origin_text) {
  const bool local = page_is_local(origin, origin_text, key);
  if (const GrantEntry* denied = find_entry(tables.denies, key)) {
    // Labels play no part in a denial, so one entry with an empty remote_origin refuses the key to
    // local pages in every window.
    for (const Grant& d : denied->grants)
      if (origin_admits(d, local, origin, origin_text)) return not_allowed_text(key);
  }
  if (const GrantEntry* entry = find_entry(tables.grants, key)) {
    for (const Grant& g : entry->grants)
      if (grant_admits(g, local, origin, origin_text, window_label, webview_label)) return std::nullopt;
  }
  return not_allowed_text(key);
}

std::optional<std::string> authorize(std::string_view key, std::string_view window_label,
                                     std::string_view webview_label, OriginKind origin, std::string_view origin_text) {
  return authorize(compiled_tables(), key, window_label, webview_label, origin, origin_text);
}

std::string not_allowed_text(std::string_view key) { return format_text(errors::kNotAllowed, {key}); }

}  // namespace zarp::acl
