// Authorises one call of a command key: the deny table first, then the
// grants. The shell calls this for every call that carried the right invoke
// key, before the dispatcher sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/acl/grant_table.h"

namespace zarp::acl {

// Whether the page counts as the application's own content for this key.
// Pages of "note-image", "note-video" and "vault-file" never do; a
// "zarp-plugin" page does only for `plugin_bridge`. `origin_text` is the page
// origin ("zarp-plugin://abc"), which tells the registered schemes apart.
bool page_is_local(OriginKind origin, std::string_view origin_text, std::string_view key);

// The grants of `key` that admit the call, in table order (empty: refused).
// The deny table is not consulted here.
std::vector<const Grant*> matching_grants(const AclTables& tables, std::string_view key, std::string_view window_label,
                                          std::string_view webview_label, OriginKind origin,
                                          std::string_view origin_text);

// nullopt when allowed, else the refusal text "Command <key> not allowed by ACL".
std::optional<std::string> authorize(const AclTables& tables, std::string_view key, std::string_view window_label,
                                     std::string_view webview_label, OriginKind origin, std::string_view origin_text);

// The same over the compiled tables: the function the shell installs.
std::optional<std::string> authorize(std::string_view key, std::string_view window_label,
                                     std::string_view webview_label, OriginKind origin, std::string_view origin_text);

std::string not_allowed_text(std::string_view key);

}  // namespace zarp::acl
