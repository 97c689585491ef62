/*
 * Keeps the account's tokens as one JSON record in the credential store and talks to the token and
 * revoke endpoints. A token answer becomes a ChatgptLogin, is written as JSON, and is read back
 * through the same checks by later calls. Refreshing, saving and the local part of signing out run
 * under one process-wide lock, while the plain reads take no lock. Expiry is stored as wall-clock
 * milliseconds with a margin already taken off, so a simple comparison with the current time
 * decides whether a refresh is due. Two small files in the data folder hold the plan notice marker
 * and the host identifier.
 */
#include "zarp/agent/chatgpt/login.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::chatgpt {
namespace {

using namespace std::chrono_literals;

// The one account lock: every read-modify-write of the stored record.
std::mutex& account_lock() {
  static std::mutex m;
  return m;
}

bool is_integer(const Json& v) { return v.is_number_integer(); }

// Keeps three outcomes apart: a failure when the store or the record cannot be read, an empty
// optional when nobody is signed in, and otherwise the login. Takes no lock itself, so callers
// that go on to change the record must already hold account_lock().
Result<std::optional<ChatgptLogin>> load(const ChatgptPlaces& places) {
  auto read = credentials::credential_read(places.store, places.service, kCredentialAccount);
  if (!read) return read.failure();
  if (!read->has_value()) return std::optional<ChatgptLogin>();
  auto login = ZARP_TRY(chatgpt_login_from_json(**read));
  return std::optional<ChatgptLogin>(std::move(login));
}

Status store(const ChatgptPlaces& places, const ChatgptLogin& login) {
  return credentials::credential_write(places.store, places.service, kCredentialAccount, chatgpt_login_to_json(login));
}

// Compares whole words between blanks, so "ab" does not count as holding "b". In "a b" the second
// round finds start 2 and end 3 and matches "b".
bool has_scope_word(std::string_view scope, std::string_view word) {
  size_t pos = 0;
  while (pos < scope.size()) {
    const size_t start = scope.find_first_not_of(" \t\r\n", pos);
    if (start == std::string_view::npos) break;
    // The last word has no blank after it; find_first_of then gives npos, which the minimum turns
    // into the end of the text.
    const size_t end = std::min(scope.find_first_of(" \t\r\n", start), scope.size());
    if (scope.substr(start, end - start) == word) return true;
    pos = end;
  }
  return false;
}

// Accepts hex groups of 8, 4, 4, 4 and 12 digits joined by hyphens, 36 characters in all. The
// version digits are not looked at.
bool valid_host_id(std::string_view id) {
  static constexpr size_t kParts[] = {8, 4, 4, 4, 12};
  size_t pos = 0;
  for (size_t i = 0; i < 5; ++i) {
    for (size_t j = 0; j < kParts[i]; ++j, ++pos)
      if (pos >= id.size() || !std::isxdigit(static_cast<unsigned char>(id[pos]))) return false;
    // The increment inside the condition steps over the hyphen; the last group has none after it.
    if (i < 4 && (pos >= id.size() || id[pos++] != '-')) return false;
  }
  // Refuses text that continues after the twelfth digit of the last group.
  return pos == id.size();
}

}  // namespace

// Uses the system clock because the expiry is stored and compared again in later runs, where a
// steady clock reading would mean nothing.
int64_t chatgpt_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string chatgpt_login_to_json(const ChatgptLogin& login) {
  Json out = Json::object();
  out["access"] = login.access;
  out["refresh"] = login.refresh;
  out["expiresAt"] = login.expires_at;
  out["clientId"] = login.client_id;
  out["email"] = login.email ? Json(*login.email) : Json(nullptr);
  out["direct"] = login.direct;
  return dump_json(out);
}

// Members this code does not know are ignored. The tokens, client and expiry must be present with
// the right type, while email and direct may be missing but not mistyped.
Result<ChatgptLogin> chatgpt_login_from_json(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return fail(errors::kRecordCorrupt);
  const Json& o = *parsed;
  auto text_member = [&](const char* key) -> const Json* {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? &*it : nullptr;
  };
  const Json* access = text_member("access");
  const Json* refresh = text_member("refresh");
  const Json* client = text_member("clientId");
  auto expires = o.find("expiresAt");
  if (!access || !refresh || !client || expires == o.end() || !is_integer(*expires))
    return fail(errors::kRecordCorrupt);
  ChatgptLogin login;
  login.access = access->get<std::string>();
  login.refresh = refresh->get<std::string>();
  login.client_id = client->get<std::string>();
  // A larger unsigned number would turn negative in the signed conversion below and look like a
  // login that expired long ago.
  if (expires->is_number_unsigned() && expires->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    return fail(errors::kRecordCorrupt);
  login.expires_at = expires->get<int64_t>();
  if (auto e = o.find("email"); e != o.end() && !e->is_null()) {
    if (!e->is_string()) return fail(errors::kRecordCorrupt);
    login.email = e->get<std::string>();
  }
  // A record without this member counts as direct; only an explicit false turns it off.
  login.direct = true;
  if (auto d = o.find("direct"); d != o.end()) {
    if (!d->is_boolean()) return fail(errors::kRecordCorrupt);
    login.direct = d->get<bool>();
  }
  return login;
}

std::string chatgpt_status_to_json(const ChatgptStatus& status) {
  Json out = Json::object();
  out["available"] = status.available;
  out["connected"] = status.connected;
  out["email"] = status.email ? Json(*status.email) : Json(nullptr);
  out["planUsage"] = status.plan_usage;
  out["first"] = status.first;
  return dump_json(out);
}

ChatgptPlaces process_chatgpt_places() {
  return ChatgptPlaces{credentials::process_store(), credentials::app_service(), credentials::resolve_data_folder()};
}

Result<std::optional<ChatgptLogin>> chatgpt_login_read(const ChatgptPlaces& places) { return load(places); }

// A record that cannot be read is shown as not connected, not as an error. Connected means only
// that a record is stored: its expiry is not looked at and the server is not asked.
ChatgptStatus chatgpt_status_read(const ChatgptPlaces& places, const ChatgptSettings& settings) {
  ChatgptStatus status;
  status.available = chatgpt_available(settings);
  auto read = load(places);
  if (read && read->has_value()) {
    status.connected = true;
    status.email = (*read)->email;
    status.plan_usage = (*read)->direct;
  }
  return status;
}

// Serves both the first exchange and the refresh. With an earlier login, a missing refresh token
// or scope is filled in from it; without one, the refresh token is required and a missing scope
// means not direct.
Result<ChatgptLogin> chatgpt_login_from_token_answer(const Json& answer, const std::optional<ChatgptLogin>& earlier,
                                                     std::string client_id, std::optional<std::string> email,
                                                     int64_t now_ms) {
  if (!answer.is_object()) return fail(errors::kBadTokens);
  ChatgptLogin login;
  auto scope = answer.find("scope");
  if (scope != answer.end() && scope->is_string() && !scope->get<std::string>().empty())
    login.direct = has_scope_word(scope->get<std::string>(), kDirectScope);
  else login.direct = earlier ? earlier->direct : false;
  auto expires_in = answer.find("expires_in");
  if (expires_in == answer.end() || !is_integer(*expires_in)) return fail(errors::kBadTokens);
  // The JSON library keeps signed and unsigned integers apart, so zero and negative lifetimes are
  // tested in the type the value really has.
  if (expires_in->is_number_unsigned() ? expires_in->get<uint64_t>() == 0 : expires_in->get<int64_t>() <= 0)
    return fail(errors::kBadTokens);
  const uint64_t seconds = expires_in->get<uint64_t>();
  // Caps the lifetime so that the multiplication by 1000 stays within half the signed range,
  // leaving the other half for the current time added to it.
  if (seconds > static_cast<uint64_t>(INT64_MAX / 2000)) return fail(errors::kBadTokens);
  auto access = answer.find("access_token");
  if (access == answer.end() || !access->is_string() || access->get<std::string>().empty())
    return fail(errors::kBadTokens);
  login.access = access->get<std::string>();
  auto refresh = answer.find("refresh_token");
  if (refresh != answer.end() && refresh->is_string() && !refresh->get<std::string>().empty())
    login.refresh = refresh->get<std::string>();
  else if (earlier) login.refresh = earlier->refresh;
  else return fail(errors::kBadTokens);
  // With now_ms 10000 and a lifetime of 60 seconds this is 70000 less the margin, so a refresh
  // falls due before the server's own deadline.
  login.expires_at = now_ms + static_cast<int64_t>(seconds) * 1000 - kExpiryMarginMs;
  login.client_id = std::move(client_id);
  login.email = std::move(email);
  return login;
}

// Shared by the token and revoke calls. The total limit of 30 seconds matters to
// chatgpt_fresh_login, which holds the account lock while it waits here.
net::Outcome chatgpt_form_post(const std::string& url, const std::vector<std::pair<std::string, std::string>>& pairs) {
  net::Request request;
  request.method = "POST";
  request.url = url;
  request.connect_timeout = 15s;
  request.total_timeout = 30s;
  request.body_limit = 1024 * 1024;
  return net::send_form(std::move(request), pairs);
}

// A 2xx reply whose body is not JSON comes back as a null value, not as a failure, so callers must
// check for an object before using it.
Result<Json> chatgpt_token_request(const ChatgptSettings& settings,
                                   const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto outcome = chatgpt_form_post(chatgpt_token_url(settings), pairs);
  auto* reply = std::get_if<net::Reply>(&outcome);
  if (!reply || reply->body_exceeded) return fail(kinds::kNetwork, errors::kNetwork);
  auto parsed = parse_json(reply->body);
  Json body = parsed ? std::move(*parsed) : Json(nullptr);
  if (reply->status >= 200 && reply->status < 300) return body;
  if (body.is_object()) {
    auto error = body.find("error");
    if (error != body.end() && error->is_string()) {
      // These codes mean the grant itself is no longer usable. They are reported as login
      // required, which makes chatgpt_fresh_login drop the stored record, so a passing error must
      // not be added here.
      static constexpr std::string_view kRefusedGrants[] = {
          "invalid_grant",        "invalid_refresh_token",     "refresh_token_expired",
          "refresh_token_reused", "refresh_token_invalidated", "token_expired"};
      const std::string code = error->get<std::string>();
      for (std::string_view refused : kRefusedGrants)
        if (code == refused) return fail(kinds::kLoginRequired, errors::kLoginRequired);
      if (code == "invalid_client") return fail(errors::kInvalidClient);
    }
  }
  return fail(std::string(errors::kTokenRefusedPrefix) + std::to_string(reply->status) + errors::kTokenRefusedSuffix);
}

// The lock is held across the network request on purpose. A second caller waits, then finds the
// renewed record and returns it, instead of sending the same refresh token again, which the server
// may refuse as reused.
Result<ChatgptLogin> chatgpt_fresh_login(const ChatgptPlaces& places, const ChatgptSettings& settings) {
  std::lock_guard lock(account_lock());
  auto stored = ZARP_TRY(load(places));
  if (!stored) return fail(kinds::kLoginRequired, errors::kLoginRequired);
  if (chatgpt_now_ms() < stored->expires_at) return *stored;
  // Uses the client stored with the login, not the configured one, because in dynamic mode the
  // identifier was handed out at sign-in.
  auto answer = chatgpt_token_request(settings, {{"grant_type", "refresh_token"},
                                                 {"client_id", stored->client_id},
                                                 {"refresh_token", stored->refresh},
                                                 {"resource", settings.api_base}});
  if (!answer) {
    // Only a refused grant removes the record. After a network or server error it stays, so a
    // later call can try the refresh again.
    if (answer.is(kinds::kLoginRequired))
      (void)credentials::credential_delete(places.store, places.service, kCredentialAccount);
    return answer.failure();
  }
  auto fresh =
      ZARP_TRY(chatgpt_login_from_token_answer(*answer, stored, stored->client_id, stored->email, chatgpt_now_ms()));
  ZARP_TRY_STATUS(store(places, fresh));
  return fresh;
}

// Returns true when nothing was stored or the server confirmed the revocation, and false when the
// local record is gone but the revocation was not confirmed. A failure means the record could not
// be read or deleted, and nothing was sent.
Result<bool> chatgpt_sign_out(const ChatgptPlaces& places, const ChatgptSettings& settings) {
  ChatgptLogin login;
  {
    std::lock_guard lock(account_lock());
    auto stored = ZARP_TRY(load(places));
    if (!stored) return true;
    ZARP_TRY_STATUS(credentials::credential_delete(places.store, places.service, kCredentialAccount));
    // The tokens are moved out so that the lock can be released before the slow revoke attempts
    // below.
    login = std::move(*stored);
  }
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"token", login.refresh}, {"token_type_hint", "refresh_token"}, {"client_id", login.client_id}};
  // Each pause comes before its attempt, so the first goes out at once. Only a missing reply or a
  // 5xx status leads to another; any lower status settles the result.
  static constexpr std::chrono::milliseconds kPauses[] = {0ms, 500ms, 1000ms};
  for (auto pause : kPauses) {
    std::this_thread::sleep_for(pause);
    auto outcome = chatgpt_form_post(chatgpt_revoke_url(settings), pairs);
    if (auto* reply = std::get_if<net::Reply>(&outcome); reply && reply->status < 500)
      return reply->status >= 200 && reply->status < 300;
  }
  return false;
}

// The result is true only when this call wrote the plan notice marker. Once the login is stored,
// trouble with the marker gives false and does not fail the sign-in.
Result<bool> chatgpt_login_save_new(const ChatgptPlaces& places, const ChatgptLogin& login) {
  std::lock_guard lock(account_lock());
  ZARP_TRY_STATUS(store(places, login));
  if (!places.data) return false;
  const auto marker = *places.data / kPlanNoticeFile;
  std::error_code ec;
  // An error from the check counts like an existing marker, so no notice is announced when its
  // state is unknown.
  if (std::filesystem::exists(marker, ec) || ec) return false;
  if (!ensure_private_dir(*places.data)) return false;
  return write_file_atomic(marker, "shown").ok();
}

// Returns the same identifier for every sign-in as long as the file holds a valid one. A missing,
// unreadable or malformed file is replaced by a new random identifier, and if that cannot be
// written the call fails.
Result<std::string> chatgpt_host_id(const std::optional<std::filesystem::path>& data) {
  if (!data) return fail(errors::kNoHome);
  const auto file = *data / kHostIdFile;
  if (auto existing = read_file_if_exists(file, 4096); existing && existing->has_value()) {
    std::string id;
    // Lower-casing makes a file with capital hex digits give the same identifier as one without.
    for (char c : trim_unicode_space(**existing)) id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (valid_host_id(id)) return "urn:uuid:" + id;
  }
  const std::string id = ZARP_TRY(random_uuid_v4());
  if (!file.has_parent_path()) return fail(errors::kNoAppFolder);
  ZARP_TRY(ensure_private_dir(file.parent_path()));
  ZARP_TRY_STATUS(write_file_atomic(file, id));
  return "urn:uuid:" + id;
}

}  // namespace zarp::agent::chatgpt
