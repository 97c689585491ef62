// The fake backend's workspace sync: what the front end's sync engine reads
// and writes, kept in memory per workspace.
#include <algorithm>

#include "fake_cloud.h"
#include "zarp/base/json.h"
#include "zarp/oauth/query_params.h"

namespace zarp::cloud_auth::testing {

namespace {

FakeResponse sync_reply(int status, const Json& body) {
  FakeResponse r;
  r.status = status;
  if (!body.is_null()) {
    r.headers = {{"Content-Type", "application/json"}};
    r.body = dump_json(body);
  }
  return r;
}

FakeResponse sync_error(int status, std::string_view code) {
  return sync_reply(status, Json{{"error", Json{{"code", std::string(code)}}}});
}

std::string entity_key(const Json& entity) {
  return dump_json(Json::array({entity.value("entityType", ""), entity.value("entityId", "")}));
}

long long revision_of(const Json& value) {
  if (!value.is_string()) return -1;
  const std::string text = value.get<std::string>();
  if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) return -1;
  return std::stoll(text);
}

std::string param(const FakeRequest& request, std::string_view name) {
  const auto q = request.target.find('?');
  if (q == std::string::npos) return {};
  return oauth::first_query_value(oauth::form_query_pairs(request.target.substr(q + 1)), name).value_or("");
}

long long number_param(const FakeRequest& request, std::string_view name, long long fallback) {
  const std::string text = param(request, name);
  if (text.empty() || !std::all_of(text.begin(), text.end(), ::isdigit) || text.size() > 9) return fallback;
  return std::stoll(text);
}

}  // namespace

FakeResponse FakeCloud::sync(const FakeRequest& request, const std::string& user_id, std::string_view path) {
  std::lock_guard lock(mutex_);
  const FakeCloudUser* user = user_by_id(user_id);
  const std::string workspace_id = user ? user->workspace_id : user_id;
  SyncWorkspace& ws = workspaces_[workspace_id];
  const std::string& method = request.method;

  if (path.starts_with(kFakeDevicesPrefix) && method == "PUT") {
    Result<Json> body = parse_json(request.body);
    if (!body.ok() || !body->is_object()) return sync_error(400, "BAD_REQUEST");
    ws.devices[std::string(path.substr(kFakeDevicesPrefix.size()))] = *body;
    return sync_reply(200, Json{{"ok", true}});
  }
  const std::string route(path.substr(kFakeSyncPrefix.size()));
  if (route == "bootstrap" && method == "GET") {
    return sync_reply(200, Json{{"protocolVersion", 1}, {"userId", user_id}, {"workspaceId", workspace_id}});
  }
  if (route == "ack" && method == "POST") return sync_reply(204, nullptr);
  if (route == "snapshot" && method == "GET") {
    const long long limit = std::clamp(number_param(request, "limit", 500), 1LL, 1000LL);
    const std::string after = param(request, "after");
    Json entities = Json::array();
    auto it = after.empty() ? ws.entities.begin() : ws.entities.upper_bound(after);
    for (; it != ws.entities.end() && static_cast<long long>(entities.size()) < limit; ++it)
      entities.push_back(it->second);
    Json body{{"protocolVersion", 1}, {"revision", std::to_string(ws.revision)}, {"entities", entities}};
    if (it != ws.entities.end()) body["nextAfter"] = std::prev(it)->first;
    return sync_reply(200, body);
  }
  if (route == "pull" && method == "GET") {
    const long long cursor = revision_of(Json(param(request, "cursor")));
    if (cursor < 0 || cursor > ws.revision) return sync_error(400, "INVALID_CURSOR");
    const long long limit = std::clamp(number_param(request, "limit", 100), 1LL, 1000LL);
    Json batches = Json::array();
    long long next = cursor;
    for (const Json& batch : ws.batches) {
      const long long revision = revision_of(batch["revision"]);
      if (revision <= cursor) continue;
      if (static_cast<long long>(batches.size()) >= limit) break;
      batches.push_back(batch);
      next = revision;
    }
    if (batches.size() < static_cast<std::size_t>(limit)) next = ws.revision;
    return sync_reply(200, Json{{"protocolVersion", 1},
                                {"nextCursor", std::to_string(next)},
                                {"head", std::to_string(ws.revision)},
                                {"hasMore", next < ws.revision},
                                {"batches", batches}});
  }
  if (route.starts_with("operations/") && method == "GET") {
    const std::string id = route.substr(std::string_view("operations/").size());
    for (const Json& batch : ws.batches)
      if (batch.value("operationId", "") == id)
        return sync_reply(200, Json{{"status", "applied"}, {"operationId", id}, {"batch", batch}});
    return sync_error(404, "NOT_FOUND");
  }
  if (route == "push" && method == "POST") {
    Result<Json> parsed = parse_json(request.body);
    if (!parsed.ok() || !parsed->is_object() || !(*parsed)["mutations"].is_array() ||
        !(*parsed)["operationId"].is_string())
      return sync_error(400, "BAD_REQUEST");
    const Json& operation = *parsed;
    const std::string operation_id = operation["operationId"].get<std::string>();
    // The same operation again: its receipt again.
    for (const Json& batch : ws.batches)
      if (batch.value("operationId", "") == operation_id)
        return sync_reply(200, Json{{"status", "applied"}, {"operationId", operation_id}, {"batch", batch}});
    Json conflicts = Json::array();
    for (const Json& mutation : operation["mutations"]) {
      auto current = ws.entities.find(entity_key(mutation));
      const std::string have = current == ws.entities.end() ? "0" : current->second["revision"].get<std::string>();
      if (mutation.value("baseRevision", "") == have) continue;
      conflicts.push_back(Json{{"entityType", mutation.value("entityType", "")},
                               {"entityId", mutation.value("entityId", "")},
                               {"expectedRevision", mutation.value("baseRevision", "")},
                               {"current", current == ws.entities.end() ? Json(nullptr) : current->second}});
    }
    if (!conflicts.empty()) {
      return sync_reply(409, Json{{"status", "conflict"},
                                  {"operationId", operation_id},
                                  {"code", "REVISION_CONFLICT"},
                                  {"conflicts", conflicts}});
    }
    ws.revision += 1;
    const std::string revision = std::to_string(ws.revision);
    Json changes = Json::array();
    for (const Json& mutation : operation["mutations"]) {
      const bool deleted = mutation.value("action", "") == "delete";
      Json after{{"entityType", mutation.value("entityType", "")},
                 {"entityId", mutation.value("entityId", "")},
                 {"revision", revision},
                 {"deleted", deleted},
                 {"data", deleted || !mutation["data"].is_object() ? Json::object() : mutation["data"]}};
      ws.entities[entity_key(after)] = after;
      changes.push_back(Json{{"after", after}});
    }
    Json batch{{"revision", revision},
               {"operationId", operation_id},
               {"deviceId", operation.value("deviceId", "")},
               {"source", "user"},
               {"changes", changes}};
    ws.batches.push_back(batch);
    return sync_reply(200, Json{{"status", "applied"}, {"operationId", operation_id}, {"batch", batch}});
  }
  return sync_error(404, "NOT_FOUND");
}

std::vector<Json> FakeCloud::sync_entities(const std::string& workspace_id) const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  auto ws = workspaces_.find(workspace_id);
  if (ws == workspaces_.end()) return out;
  for (const auto& [key, entity] : ws->second.entities) out.push_back(entity);
  return out;
}

long long FakeCloud::sync_revision(const std::string& workspace_id) const {
  std::lock_guard lock(mutex_);
  auto ws = workspaces_.find(workspace_id);
  return ws == workspaces_.end() ? 0 : ws->second.revision;
}

}  // namespace zarp::cloud_auth::testing
