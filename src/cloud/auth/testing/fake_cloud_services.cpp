// The fake backend's cloud MCP and transcription routes, per user in memory.
#include <cstdio>

#include "fake_cloud.h"
#include "zarp/base/json.h"

namespace zarp::cloud_auth::testing {

namespace {

// A null body becomes an empty body with no Content-Type header, which is how the 204 replies
// below are made; any other value is written as JSON.
FakeResponse mcp_reply(int status, const Json& body) {
  FakeResponse r;
  r.status = status;
  if (!body.is_null()) {
    r.headers = {{"Content-Type", "application/json"}};
    r.body = dump_json(body);
  }
  return r;
}

// Seed data for one user: a single connection with one pending approval. The approval's id and
// digest are the pair that a POST to its approval route must echo.
Json first_connections() {
  Json approval{{"id", kFakeMcpApproval},
                {"digest", "fake-digest-1"},
                {"summary", "Add a focus block tomorrow at 9"},
                {"source", "cloud"},
                {"timeZone", "UTC"},
                {"changes", Json::array({Json{{"op", "add_block"}, {"title", "Focus"}}})}};
  return Json::array({Json{{"id", kFakeMcpConnection},
                           {"name", kFakeMcpConnectionName},
                           {"scopes", Json::array({"calendar:read", "calendar:write"})},
                           {"approvals", Json::array({approval})}}});
}

}  // namespace

// Answers the MCP routes from a connection list that is seeded on the user's first request,
// whichever route that is, and then keeps its changes. The path must already start with
// kFakeMcpPrefix, because the prefix is cut by length and not compared here.
FakeResponse FakeCloud::mcp(const FakeRequest& request, const std::string& user_id, std::string_view path) {
  std::lock_guard lock(mutex_);
  auto [entry, fresh] = mcp_connections_.try_emplace(user_id, Json());
  if (fresh) entry->second = first_connections();
  Json& connections = entry->second;
  const std::string route(path.substr(kFakeMcpPrefix.size()));
  const std::string& method = request.method;
  if (route == "connections" && method == "GET") return mcp_reply(200, Json{{"connections", connections}});
  if (route == "clients" && method == "GET")
    return mcp_reply(
        200, Json{{"clients", Json::array({Json{{"client_id", "fake-cloud-client"}, {"name", "Fake client"}}})}});
  if (route == "consent" && method == "POST")
    return mcp_reply(200, Json{{"redirectUrl", "https://" + std::string(kFakeWebHost) + "/mcp/consented"}});
  const std::string prefix = "connections/";
  if (!route.starts_with(prefix)) return mcp_reply(404, Json{{"error", Json{{"code", "NOT_FOUND"}}}});
  std::string id = route.substr(prefix.size());
  // "connections/abc/approval" leaves "abc/approval" after the prefix; the suffix sets the flag
  // and is cut off, so the id is "abc" for both kinds of route.
  const bool approval = id.ends_with("/approval");
  if (approval) id.resize(id.size() - std::string_view("/approval").size());
  for (Json& connection : connections) {
    if (connection["id"] != id) continue;
    if (!approval && method == "DELETE") {
      // The connection is marked and stays in the list, so a later GET still shows it and a second
      // DELETE gets 204 again.
      connection["revoked"] = true;
      return mcp_reply(204, nullptr);
    }
    if (approval && method == "POST") {
      Result<Json> body = parse_json(request.body);
      if (!body.ok() || !body->is_object()) return mcp_reply(400, Json{{"error", Json{{"code", "BAD_REQUEST"}}}});
      Json& approvals = connection["approvals"];
      for (auto it = approvals.begin(); it != approvals.end(); ++it) {
        // Id and digest must both match, so an answer given to an older text of the approval ends
        // in the 409 below.
        if ((*it)["id"] != (*body)["id"] || (*it)["digest"] != (*body)["digest"]) continue;
        // The approval goes whether it was granted or declined, so repeating the same POST gets
        // APPROVAL_CHANGED. The iterator is invalid from here on, hence the return straight after.
        approvals.erase(it);
        // Only a JSON true counts as approval; an absent or non-boolean "approve" is reported as
        // false.
        return mcp_reply(200, Json{{"ok", true}, {"approved", (*body)["approve"] == true}});
      }
      return mcp_reply(409, Json{{"error", Json{{"code", "APPROVAL_CHANGED"}}}});
    }
  }
  return mcp_reply(404, Json{{"error", Json{{"code", "NOT_FOUND"}}}});
}

namespace {

// Transcript line i starts at i * 1500 ms, so 0, 1500 and 3000. The speakers array is indexed by
// the same i and holds three names, so the transcript may not grow past three lines without it.
Json completed_job(const std::string& id, std::size_t bytes) {
  const char* speakers[] = {kFakeFirstSpeaker, kFakeSecondSpeaker, kFakeFirstSpeaker};
  Json segments = Json::array();
  for (std::size_t i = 0; i < std::size(kFakeTranscriptLines); ++i)
    segments.push_back(Json{
        {"speaker", speakers[i]}, {"startMs", static_cast<long long>(i) * 1500}, {"text", kFakeTranscriptLines[i]}});
  return Json{{"id", id}, {"status", "completed"}, {"segments", std::move(segments)}, {"bytes", bytes}};
}

}  // namespace

// A job is reported as queued when posted and as completed by the first GET, with no waiting in
// between. Only the size of the upload is kept and later returned as "bytes".
FakeResponse FakeCloud::transcription(const FakeRequest& request, const std::string& user_id, std::string_view path) {
  std::lock_guard lock(mutex_);
  if (path == kFakeTranscriptionsPath && request.method == "POST") {
    const std::string key = request.header("Idempotency-Key").value_or("");
    // A repeated non-empty key from the same user returns the first job's id, even if the upload
    // differs. Without a key each POST makes a new job.
    for (const auto& [id, job] : jobs_)
      if (job.user_id == user_id && !key.empty() && job.key == key)
        return mcp_reply(201, Json{{"id", id}, {"status", "queued"}});
    char id[40];
    // The fixed part has 24 characters and the padded counter 12, so the id has the 36 characters
    // of a UUID and fits the buffer with its terminator.
    std::snprintf(id, sizeof id, "7a7a7a7a-0000-4000-8000-%012lld", next_++);
    jobs_[id] = Job{user_id, key, request.body.size()};
    return mcp_reply(201, Json{{"id", id}, {"status", "queued"}});
  }
  const std::string prefix = std::string(kFakeTranscriptionsPath) + "/";
  if (!path.starts_with(prefix)) return mcp_reply(404, Json{{"error", Json{{"code", "NOT_FOUND"}}}});
  const std::string id(path.substr(prefix.size()));
  auto job = jobs_.find(id);
  // Another user's job gets the same 404 as an unknown id, so its existence does not show.
  if (job == jobs_.end() || job->second.user_id != user_id)
    return mcp_reply(404, Json{{"error", Json{{"code", "NOT_FOUND"}}}});
  if (request.method == "GET") return mcp_reply(200, completed_job(id, job->second.bytes));
  if (request.method == "DELETE") {
    // The idempotency key goes with the job, so posting it again afterwards creates a new one.
    jobs_.erase(job);
    return mcp_reply(204, nullptr);
  }
  return mcp_reply(405, Json{{"error", Json{{"code", "METHOD_NOT_ALLOWED"}}}});
}

}  // namespace zarp::cloud_auth::testing
