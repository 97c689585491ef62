// A fake of the maker's cloud for tests and for the real program: the
// authentication service's token (password, pkce and refresh_token grants),
// user and logout endpoints, the web application's "/login" page (it signs
// its browser user in at once and redirects to the callback with a code),
// and the backend's account context. Further backend routes are added by the
// tests and programs that need them (add_route). Every request is counted.
//
// One handler answers for the three hosts below (reached through connect-to
// entries and a test CA), telling them apart by the Host header.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_http_server.h"
#include "zarp/base/json.h"
#include "zarp/net/net_settings.h"

namespace zarp::cloud_auth::testing {

using net::testing::FakeRequest;
using net::testing::FakeResponse;

inline constexpr std::string_view kFakeAuthHost = "auth.zarp-cloud.test";
inline constexpr std::string_view kFakeApiHost = "api.zarp-cloud.test";
inline constexpr std::string_view kFakeWebHost = "app.zarp-cloud.test";
// The backend's own routes: the chat answers three server-sent deltas and
// "[DONE]"; attachments are kept per user in memory (PUT 201 new, 200
// replaced, 413 over the quota; GET 200 or 404).
inline constexpr std::string_view kFakeChatPath = "/api/v1/ai/chat";
inline constexpr std::string_view kFakeAttachmentsPath = "/api/v1/attachments/";
inline constexpr std::size_t kFakeAttachmentQuota = 10'485'760;
// The workspace sync routes ("/api/v1/sync/...", "/api/v1/devices/<id>"):
// one workspace per user's workspace id with revisions counted from 1, push
// operations applied whole or refused with a revision conflict, pulls of
// batches after a cursor, snapshots in pages, operations looked up by id, and
// the block format's switch and conversion (set_initial_block_format).
inline constexpr std::string_view kFakeSyncPrefix = "/api/v1/sync/";
inline constexpr std::string_view kFakeDevicesPrefix = "/api/v1/devices/";
// The cloud MCP routes ("/api/v1/mcp/..."): each user starts with one
// connection holding one pending approval, and one client that may ask for
// consent; decisions remove the approval, a DELETE revokes the connection.
inline constexpr std::string_view kFakeMcpPrefix = "/api/v1/mcp/";
inline constexpr const char* kFakeMcpConnection = "0c0c0c0c-0000-4000-8000-000000000001";
inline constexpr const char* kFakeMcpConnectionName = "Cloud assistant";
inline constexpr const char* kFakeMcpApproval = "0a0a0a0a-0000-4000-8000-000000000001";
// Transcriptions: a POST of audio makes a job (201 {id, status "queued"}),
// the same Idempotency-Key answers the same job; a GET of the job answers it
// "completed" with its transcript in segments (no `durationMs`: the client
// keeps its own), a DELETE releases it (204), an unknown job 404.
inline constexpr std::string_view kFakeTranscriptionsPath = "/api/v1/transcriptions";
// Every job's transcript: two speakers, the first one speaking again.
inline constexpr const char* kFakeFirstSpeaker = "speaker-a";
inline constexpr const char* kFakeSecondSpeaker = "speaker-b";
inline constexpr const char* kFakeTranscriptLines[] = {"Shall we start with the roadmap?", "Yes, and hiring after it.",
                                                       "Agreed."};
inline constexpr std::string_view kFakePublishableKey = "sb_publishable_fake-cloud-key";
// The two users of reset_with_test_users.
inline constexpr const char* kAlice = "0a1b2c3d-0000-4000-8000-00000000000a";
inline constexpr const char* kBob = "0b1b2c3d-0000-4000-8000-00000000000b";

struct FakeCloudUser {
  std::string id;  // as the service writes it
  std::string email;
  std::string password;
  std::string workspace_id;  // the personal workspace; empty: the user id
  bool anonymous = false;
};

// What a backend route sees: the request and the signed-in user's id.
using FakeRoute = std::function<FakeResponse(const FakeRequest&, const std::string& user_id)>;

class FakeCloud {
 public:
  FakeCloud();

  // Forgets users, tokens, routes, stages and counts.
  void reset();
  void add_user(FakeCloudUser user);
  // The user the web application's "/login" signs in (default: the first).
  void set_browser_user(std::string email);
  // Routes on the backend host; `path` without query, compared exactly, or
  // as a prefix when it ends with "/". Called only with a valid bearer token.
  void add_route(std::string method, std::string path, FakeRoute route);
  // Answered instead of everything else while it returns a response (a
  // test's stage: a 302, an HTML body, a 500 ...).
  void set_interceptor(std::function<std::optional<FakeResponse>(const FakeRequest&)> interceptor);
  // Lifetime of the access tokens issued from now on (seconds).
  void set_token_lifetime(long long seconds);
  // Every access token issued so far answers 401 from now on.
  void expire_access_tokens();

  FakeResponse operator()(const FakeRequest& request);

  // Requests seen, with the host they were for; `path` without query.
  int count(std::string_view host, std::string_view method, std::string_view path) const;
  int total() const;
  // Token requests by grant type.
  int grants(std::string_view grant_type) const;
  // An attachment as the backend holds it, and whether it holds one.
  void put_attachment(const std::string& user_id, const std::string& id, std::string mime, std::string bytes);
  bool has_attachment(const std::string& user_id, const std::string& id) const;
  // Refresh tokens the service still accepts, access tokens it revoked at logout.
  std::vector<std::string> revoked_access_tokens() const;
  // A workspace's synchronised entities as {entityType, entityId, revision,
  // deleted, data}, in key order; and its head revision.
  std::vector<Json> sync_entities(const std::string& workspace_id) const;
  long long sync_revision(const std::string& workspace_id) const;
  // The block format every workspace starts at from now on (0: none named,
  // the default; 1: pages as text until a device that can hold blocks asks
  // to switch, then converted on each "/api/v1/sync/block-format/convert").
  // Kept across reset().
  void set_initial_block_format(int format);
  int sync_block_format(const std::string& workspace_id) const;

 private:
  struct Issued {
    std::string user_id;
    bool valid = true;
  };
  struct PendingCode {
    std::string user_id;
    std::string challenge;
  };
  FakeResponse auth(const FakeRequest& request, std::string_view path);
  FakeResponse web(const FakeRequest& request, std::string_view path);
  FakeResponse api(const FakeRequest& request, std::string_view path);
  FakeResponse chat(const FakeRequest& request);
  FakeResponse attachment(const FakeRequest& request, const std::string& user_id, std::string_view path);
  FakeResponse sync(const FakeRequest& request, const std::string& user_id, std::string_view path);
  FakeResponse mcp(const FakeRequest& request, const std::string& user_id, std::string_view path);
  FakeResponse transcription(const FakeRequest& request, const std::string& user_id, std::string_view path);
  FakeResponse grant_tokens(const std::string& user_id);
  std::optional<std::string> bearer_user(const FakeRequest& request);
  const FakeCloudUser* user_by_id(std::string_view id) const;

  mutable std::mutex mutex_;
  std::vector<FakeCloudUser> users_;
  std::string browser_user_;
  std::map<std::string, Issued> access_;
  std::map<std::string, Issued> refresh_;
  std::map<std::string, PendingCode> codes_;
  std::vector<std::string> revoked_;
  struct RouteEntry {
    std::string method;
    std::string path;
    FakeRoute route;
  };
  std::vector<RouteEntry> routes_;
  std::map<std::string, std::pair<std::string, std::string>> attachments_;  // user/id -> mime, bytes
  struct SyncWorkspace {
    long long revision = 0;
    int block_format = 0;  // 0: a backend that names no block format
    long long block_format_revision = 0;
    std::map<std::string, Json> entities;  // entity key -> current copy
    std::vector<Json> batches;             // in revision order
    std::map<std::string, Json> devices;
  };
  std::map<std::string, SyncWorkspace> workspaces_;  // by workspace id
  int initial_block_format_ = 0;
  FakeResponse block_format(SyncWorkspace& ws, const FakeRequest& request, const std::string& route);
  static Json block_format_reply(const SyncWorkspace& ws);
  static Json block_format_blockers(const SyncWorkspace& ws);
  std::map<std::string, Json> mcp_connections_;  // by user id: the connection list
  struct Job {
    std::string user_id;
    std::string key;  // the upload's Idempotency-Key
    std::size_t bytes = 0;
  };
  std::map<std::string, Job> jobs_;  // by job id
  std::function<std::optional<FakeResponse>(const FakeRequest&)> interceptor_;
  long long lifetime_ = 3600;
  long long next_ = 1;
  struct Seen {
    std::string host;
    std::string method;
    std::string path;
    std::string grant;
  };
  std::vector<Seen> seen_;
};

// The fake behind HTTPS on 127.0.0.1 with certificates for its three hosts.
struct FakeCloudServer {
  explicit FakeCloudServer(const std::string& folder);
  FakeCloud cloud;
  net::testing::TestCertificates certs;
  net::testing::FakeHttpServer https;

  std::string ca_file() const { return certs.ca_file.string(); }
  // Connect-to entries for the three hosts on port 443.
  std::vector<std::string> connect_to() const;
  std::string backend_url() const { return "https://" + std::string(kFakeApiHost); }
  std::string supabase_url() const { return "https://" + std::string(kFakeAuthHost); }
  std::string web_app_origin() const { return "https://" + std::string(kFakeWebHost); }
  // The build's transport settings with this server's CA and connect-to entries, and no proxy.
  net::NetSettings net_settings() const;
  // Forgets everything, then knows alice@example.com and bob@example.com
  // (passwords "alice-password" and "bob-password").
  void reset_with_test_users();
};

}  // namespace zarp::cloud_auth::testing
