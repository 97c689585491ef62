/*
 * Answers HTTP requests for three fake hosts from state held in memory. Each request is logged
 * first, then offered to the interceptor, then sent by host name to the auth, web or api handler.
 * A browser sign-in crosses all three: web issues a code tied to a challenge, auth trades the code
 * and its verifier for tokens, and api accepts the access token as a bearer. One non-recursive
 * mutex guards the shared state, so helpers that rely on the caller's lock must not take it, and
 * callbacks run after it is released.
 */
#include "fake_cloud.h"

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/oauth/query_params.h"

namespace zarp::cloud_auth::testing {

namespace {

FakeResponse json_reply(int status, const Json& body) {
  FakeResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = dump_json(body);
  return r;
}

FakeResponse error_reply(int status, std::string_view code) {
  Json body = Json::object();
  body["error"] = std::string(code);
  return json_reply(status, body);
}

// "api.zarp-cloud.test:443" becomes "api.zarp-cloud.test". Without a colon, find gives npos and
// substr keeps the whole string; a missing header gives an empty host, which ends as UNKNOWN_HOST.
std::string host_without_port(const FakeRequest& request) {
  std::string host = request.header("Host").value_or("");
  return host.substr(0, host.find(':'));
}

std::string query_of(const std::string& target) {
  const auto q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

}  // namespace

FakeCloud::FakeCloud() = default;

// next_ is left running, so tokens and codes issued after a reset differ from those issued before
// it, and a client holding an old one is refused instead of matching a new user's.
void FakeCloud::reset() {
  std::lock_guard lock(mutex_);
  users_.clear();
  browser_user_.clear();
  access_.clear();
  refresh_.clear();
  codes_.clear();
  revoked_.clear();
  routes_.clear();
  attachments_.clear();
  workspaces_.clear();
  mcp_connections_.clear();
  jobs_.clear();
  interceptor_ = nullptr;
  lifetime_ = 3600;
  seen_.clear();
}

void FakeCloud::add_user(FakeCloudUser user) {
  std::lock_guard lock(mutex_);
  // This must run before the move below. The first user added also becomes the browser user,
  // unless an email was already set.
  if (user.workspace_id.empty()) user.workspace_id = user.id;
  if (browser_user_.empty()) browser_user_ = user.email;
  users_.push_back(std::move(user));
}

// The email isn't checked against users_ here; one that matches no user makes "/login" redirect
// with access_denied.
void FakeCloud::set_browser_user(std::string email) {
  std::lock_guard lock(mutex_);
  browser_user_ = std::move(email);
}

void FakeCloud::add_route(std::string method, std::string path, FakeRoute route) {
  std::lock_guard lock(mutex_);
  routes_.push_back({std::move(method), std::move(path), std::move(route)});
}

// An empty function removes the interceptor, since operator() tests it before calling.
void FakeCloud::set_interceptor(std::function<std::optional<FakeResponse>(const FakeRequest&)> interceptor) {
  std::lock_guard lock(mutex_);
  interceptor_ = std::move(interceptor);
}

void FakeCloud::set_token_lifetime(long long seconds) {
  std::lock_guard lock(mutex_);
  lifetime_ = seconds;
}

void FakeCloud::expire_access_tokens() {
  std::lock_guard lock(mutex_);
  // Entries are marked invalid, not erased, so logout can still find an expired token. Refresh
  // tokens are untouched, which lets a client recover through the refresh_token grant.
  for (auto& [token, issued] : access_) issued.valid = false;
}

int FakeCloud::count(std::string_view host, std::string_view method, std::string_view path) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const Seen& s : seen_) n += (s.host == host && s.method == method && s.path == path) ? 1 : 0;
  return n;
}

int FakeCloud::total() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(seen_.size());
}

// Counts attempts, not successes: the grant type is logged before the request is handled, so
// refused and intercepted token requests are included.
int FakeCloud::grants(std::string_view grant_type) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const Seen& s : seen_) n += s.grant == grant_type ? 1 : 0;
  return n;
}

std::vector<std::string> FakeCloud::revoked_access_tokens() const {
  std::lock_guard lock(mutex_);
  return revoked_;
}

// Takes no lock: the caller must hold mutex_, and must drop the pointer before releasing it,
// because adding a user can reallocate users_.
const FakeCloudUser* FakeCloud::user_by_id(std::string_view id) const {
  for (const FakeCloudUser& u : users_)
    if (u.id == id) return &u;
  return nullptr;
}

FakeResponse FakeCloud::operator()(const FakeRequest& request) {
  const std::string host = host_without_port(request);
  const std::string path = request.target.substr(0, request.target.find('?'));
  // The interceptor is copied under the lock and called outside it. It may therefore call back
  // into this object, for example count() or add_route(), which would deadlock if the mutex were
  // still held.
  std::function<std::optional<FakeResponse>(const FakeRequest&)> interceptor;
  {
    std::lock_guard lock(mutex_);
    Seen seen{host, request.method, path, ""};
    // Requests to other paths keep an empty grant, so they don't show up under a named grant type
    // in grants().
    if (host == kFakeAuthHost && path == "/auth/v1/token")
      seen.grant =
          oauth::first_query_value(oauth::form_query_pairs(query_of(request.target)), "grant_type").value_or("");
    seen_.push_back(std::move(seen));
    interceptor = interceptor_;
  }
  if (interceptor)
    if (std::optional<FakeResponse> staged = interceptor(request)) return *staged;
  if (host == kFakeAuthHost) return auth(request, path);
  if (host == kFakeWebHost) return web(request, path);
  if (host == kFakeApiHost) return api(request, path);
  return error_reply(404, "UNKNOWN_HOST");
}

// Stores a new access and refresh pair and builds the token reply. next_ is shared with the login
// codes: on a new object, a login yields "fake-code-1" and the exchange that follows yields
// "fake-access-2-" plus 16 hex digits.
FakeResponse FakeCloud::grant_tokens(const std::string& user_id) {
  // Called with the mutex held.
  const std::string n = std::to_string(next_++);
  const std::string access = "fake-access-" + n + "-" + sha256_hex(user_id + n).substr(0, 16);
  const std::string refresh = "fake-refresh-" + n + "-" + sha256_hex(n + user_id).substr(0, 16);
  access_[access] = Issued{user_id, true};
  refresh_[refresh] = Issued{user_id, true};
  const FakeCloudUser* user = user_by_id(user_id);
  Json body = Json::object();
  body["access_token"] = access;
  body["token_type"] = "bearer";
  // Only reported to the client. No clock is consulted here; a token stays valid until
  // expire_access_tokens(), a logout or a reset.
  body["expires_in"] = lifetime_;
  body["refresh_token"] = refresh;
  Json who = Json::object();
  who["id"] = user_id;
  who["email"] = user ? user->email : "";
  body["user"] = who;
  return json_reply(200, body);
}

// Needs mutex_ held by the caller. The scheme is matched case-sensitively, and 7 is the length of
// "Bearer ". Unknown and invalidated tokens both give nullopt, so callers answer them alike.
std::optional<std::string> FakeCloud::bearer_user(const FakeRequest& request) {
  const std::string authorization = request.header("Authorization").value_or("");
  if (!authorization.starts_with("Bearer ")) return std::nullopt;
  auto it = access_.find(authorization.substr(7));
  if (it == access_.end() || !it->second.valid) return std::nullopt;
  return it->second.user_id;
}

FakeResponse FakeCloud::auth(const FakeRequest& request, std::string_view path) {
  std::lock_guard lock(mutex_);
  // Checked ahead of the path, so even an unknown auth path answers 401 without the right key.
  if (request.header("apikey").value_or("") != kFakePublishableKey) return error_reply(401, "invalid_api_key");
  if (path == "/auth/v1/token" && request.method == "POST") {
    const std::string grant =
        oauth::first_query_value(oauth::form_query_pairs(query_of(request.target)), "grant_type").value_or("");
    Result<Json> body = parse_json(request.body);
    if (!body.ok() || !body->is_object()) return error_reply(400, "bad_json");
    // A missing or non-string field reads as an empty string, so it fails in the lookups below as
    // a wrong value would, without a separate error.
    auto text = [&](const char* key) {
      auto it = body->find(key);
      return it != body->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (grant == "password") {
      for (const FakeCloudUser& u : users_)
        if (u.email == text("email") && u.password == text("password")) return grant_tokens(u.id);
      return error_reply(400, "invalid_credentials");
    }
    if (grant == "pkce") {
      auto it = codes_.find(text("auth_code"));
      if (it == codes_.end()) return error_reply(400, "flow_state_not_found");
      // Copied because erase destroys the entry. Erasing before the verifier check makes a code
      // single-use even on failure: a retry with the correct verifier gets flow_state_not_found.
      const PendingCode pending = it->second;
      codes_.erase(it);
      // The S256 check of PKCE: the 32-byte SHA-256 digest of the verifier, in unpadded base64url
      // (43 characters), must equal the challenge given to "/login".
      if (base64url_encode_nopad(std::string_view(reinterpret_cast<const char*>(sha256(text("code_verifier")).data()),
                                                  32)) != pending.challenge)
        return error_reply(400, "bad_code_verifier");
      return grant_tokens(pending.user_id);
    }
    if (grant == "refresh_token") {
      auto it = refresh_.find(text("refresh_token"));
      if (it == refresh_.end() || !it->second.valid) return error_reply(400, "refresh_token_not_found");
      it->second.valid = false;  // rotated: each refresh token is good once
      return grant_tokens(it->second.user_id);
    }
    return error_reply(400, "unsupported_grant_type");
  }
  if (path == "/auth/v1/user" && request.method == "GET") {
    std::optional<std::string> user_id = bearer_user(request);
    if (!user_id) return error_reply(401, "bad_jwt");
    const FakeCloudUser* user = user_by_id(*user_id);
    Json body = Json::object();
    body["id"] = *user_id;
    body["email"] = user ? user->email : "";
    body["is_anonymous"] = user ? user->anonymous : false;
    return json_reply(200, body);
  }
  if (path == "/auth/v1/logout" && request.method == "POST") {
    const std::string authorization = request.header("Authorization").value_or("");
    // Looks in access_ directly instead of through bearer_user, which would reject an expired
    // token; such a token can still be logged out and is recorded as revoked.
    auto it = authorization.starts_with("Bearer ") ? access_.find(authorization.substr(7)) : access_.end();
    if (it == access_.end()) return error_reply(401, "bad_jwt");
    it->second.valid = false;
    revoked_.push_back(it->first);
    FakeResponse done;
    done.status = 204;
    return done;
  }
  return error_reply(404, "not_found");
}

FakeResponse FakeCloud::web(const FakeRequest& request, std::string_view path) {
  std::lock_guard lock(mutex_);
  if (path != "/login" || request.method != "GET") return error_reply(404, "not_found");
  const oauth::QueryPairs pairs = oauth::form_query_pairs(query_of(request.target));
  const std::string callback = oauth::first_query_value(pairs, "callback").value_or("");
  const std::string challenge = oauth::first_query_value(pairs, "challenge").value_or("");
  if (callback.empty()) return error_reply(400, "callback_missing");
  FakeResponse redirect;
  redirect.status = 302;
  const FakeCloudUser* user = nullptr;
  // The loop has no break, so the last user added wins when several share the email.
  for (const FakeCloudUser& u : users_)
    if (u.email == browser_user_) user = &u;
  if (user == nullptr) {
    redirect.headers = {{"Location", callback + "?error=access_denied"}};
    return redirect;
  }
  const std::string code = "fake-code-" + std::to_string(next_++);
  // The challenge is stored unchecked, even when empty; it is first compared when the code is
  // exchanged.
  codes_[code] = PendingCode{user->id, challenge};
  redirect.headers = {{"Location", callback + "?code=" + code}};
  return redirect;
}

FakeResponse FakeCloud::api(const FakeRequest& request, std::string_view path) {
  std::optional<std::string> user_id;
  FakeRoute route;
  {
    std::lock_guard lock(mutex_);
    user_id = bearer_user(request);
    if (!user_id) return error_reply(401, "UNAUTHORIZED");
    // Answered before routes_ is searched, so add_route can't replace this endpoint.
    if (path == "/api/v1/account/context" && request.method == "GET") {
      const FakeCloudUser* user = user_by_id(*user_id);
      Json body = Json::object();
      body["userId"] = *user_id;
      body["personalWorkspaceId"] = user ? user->workspace_id : *user_id;
      return json_reply(200, body);
    }
    for (const RouteEntry& entry : routes_) {
      // "/api/v1/items/" matches "/api/v1/items/7", while "/api/v1/items" matches only itself. The
      // first matching entry in order of adding wins, so a later duplicate has no effect.
      const bool matches = entry.path.ends_with('/') ? path.starts_with(entry.path) : path == entry.path;
      if (entry.method == request.method && matches) {
        route = entry.route;
        break;
      }
    }
  }
  // Called on a copy with the lock released, so a route may use this object's public methods.
  // Added routes come before the built-in ones and can override them, chat included.
  if (route) return route(request, *user_id);
  if (path == kFakeChatPath && request.method == "POST") return chat(request);
  if (path.starts_with(kFakeAttachmentsPath)) return attachment(request, *user_id, path);
  if (path.starts_with(kFakeSyncPrefix) || path.starts_with(kFakeDevicesPrefix)) return sync(request, *user_id, path);
  if (path.starts_with(kFakeMcpPrefix)) return mcp(request, *user_id, path);
  // This prefix has no trailing slash, so both the bare path and the paths of single jobs arrive
  // here.
  if (path.starts_with(kFakeTranscriptionsPath)) return transcription(request, *user_id, path);
  return error_reply(404, "NOT_FOUND");
}

FakeResponse FakeCloud::chat(const FakeRequest& request) {
  Result<Json> body = parse_json(request.body);
  if (!body.ok() || !body->is_object() || !body->contains("requestId")) return error_reply(400, "BAD_REQUEST");
  const std::string id = (*body)["requestId"].is_string() ? (*body)["requestId"].get<std::string>() : "";
  FakeResponse reply;
  reply.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
  for (const char* word : {"Hello", " from", " the cloud"}) {
    // One server-sent event per piece; the blank line made by the two newlines ends the event. A
    // requestId that isn't a string is echoed as empty.
    Json delta = Json{{"requestId", id}, {"delta", word}};
    reply.pieces.push_back("data: " + dump_json(delta) + "\n\n");
  }
  reply.pieces.push_back("data: [DONE]\n\n");
  return reply;
}

FakeResponse FakeCloud::attachment(const FakeRequest& request, const std::string& user_id, std::string_view path) {
  // The user id in the key keeps users apart: the same attachment id under two users names two
  // entries. put_attachment and has_attachment must build the key the same way.
  const std::string key = user_id + "/" + std::string(path.substr(kFakeAttachmentsPath.size()));
  std::lock_guard lock(mutex_);
  if (request.method == "PUT") {
    // The limit applies to each upload, not to a user's total: 10,485,760 bytes pass and one more
    // is refused. The error is nested under "error" as an object with a "code", unlike
    // error_reply's plain string.
    if (request.body.size() > kFakeAttachmentQuota)
      return json_reply(413, Json{{"error", Json{{"code", "ATTACHMENT_QUOTA_EXCEEDED"}}}});
    // Must be read before the assignment, because operator[] inserts the key and every upload
    // would then look like a replacement.
    const bool known = attachments_.contains(key);
    attachments_[key] = {request.header("Content-Type").value_or(""), request.body};
    FakeResponse reply;
    reply.status = known ? 200 : 201;
    return reply;
  }
  if (request.method == "GET") {
    auto it = attachments_.find(key);
    if (it == attachments_.end()) return error_reply(404, "NOT_FOUND");
    FakeResponse reply;
    reply.headers = {{"Content-Type", it->second.first}};
    reply.body = it->second.second;
    return reply;
  }
  return error_reply(405, "METHOD_NOT_ALLOWED");
}

// Stores directly, without the quota check that a PUT goes through.
void FakeCloud::put_attachment(const std::string& user_id, const std::string& id, std::string mime, std::string bytes) {
  std::lock_guard lock(mutex_);
  attachments_[user_id + "/" + id] = {std::move(mime), std::move(bytes)};
}

bool FakeCloud::has_attachment(const std::string& user_id, const std::string& id) const {
  std::lock_guard lock(mutex_);
  return attachments_.contains(user_id + "/" + id);
}

namespace {

net::testing::TestCertificates fake_cloud_certificates(const std::string& folder) {
  return net::testing::make_test_certificates(
      folder, {std::string(kFakeAuthHost), std::string(kFakeApiHost), std::string(kFakeWebHost)});
}

}  // namespace

// Members are built in declaration order, so cloud and certs exist before https receives pointers
// to them, and https is destroyed first. Keep that order in the struct.
FakeCloudServer::FakeCloudServer(const std::string& folder)
    : certs(fake_cloud_certificates(folder)),
      https([this](const FakeRequest& request) { return cloud(request); }, &certs) {}

net::NetSettings FakeCloudServer::net_settings() const {
  net::NetSettings s = net::build_net_settings();
  s.transport.proxy = "";
  s.transport.ca_file = ca_file();
  s.transport.connect_to = connect_to();
  return s;
}

// Drops routes and interceptor too, so add those afterwards. Alice is added first and so becomes
// the browser user; the empty workspace ids turn into the users' own ids.
void FakeCloudServer::reset_with_test_users() {
  cloud.reset();
  cloud.add_user({kAlice, "alice@example.com", "alice-password", "", false});
  cloud.add_user({kBob, "bob@example.com", "bob-password", "", false});
}

std::vector<std::string> FakeCloudServer::connect_to() const {
  return {https.connect_to(kFakeAuthHost), https.connect_to(kFakeApiHost), https.connect_to(kFakeWebHost)};
}

}  // namespace zarp::cloud_auth::testing
