/*
 * Removes credential-named members from JSON trees, either in a copy or in place. Both walks go
 * down through arrays and objects and drop a matching member with its whole value. The storage
 * scrub applies the copying walk to the top-level members, apart from two that it passes through.
 */
#include "zarp/db/credential_scrub.h"

#include <array>

namespace zarp::db {

bool is_credential_member(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "apiKey",       "api_key",      "refreshToken",  "refresh_token", "accessToken",
      "access_token", "clientSecret", "client_secret", "idToken",       "id_token"};
  for (auto n : kNames)
    if (n == name) return true;
  return false;
}

Json strip_credential_members(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(strip_credential_members(item));
    return out;
  }
  if (value.is_object()) {
    // Members of an object are unique: append without the map's lookups.
    Json out = Json::object();
    auto& container = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    for (const auto& [k, v] : value.items())
      if (!is_credential_member(k)) container.emplace_back(k, strip_credential_members(v));
    return out;
  }
  return value;
}

void strip_credential_members_in_place(Json& value) {
  if (value.is_array()) {
    for (auto& item : value) strip_credential_members_in_place(item);
    return;
  }
  if (!value.is_object()) return;
  // Only noted here, because removing a member inside the loop would disturb the iteration. The
  // rebuild follows the loop, so an object without such a member is not copied:
  // {"id":1,"apiKey":"x"} is rebuilt as {"id":1}.
  bool has_credential = false;
  for (auto& [k, v] : value.items()) {
    if (is_credential_member(k)) has_credential = true;
    else strip_credential_members_in_place(v);
  }
  if (has_credential) value = strip_credential_members(value);
}

Json scrub_document_for_storage(const Json& document) {
  if (!document.is_object()) return document;
  Json out = Json::object();
  for (const auto& [k, v] : document.items()) {
    // This exemption holds at the top level only; a nested "plugins" is stripped like its
    // neighbours.
    if (k == "plugins" || k == "externalAgent") out[k] = v;
    else if (!is_credential_member(k)) out[k] = strip_credential_members(v);
  }
  return out;
}

}  // namespace zarp::db
