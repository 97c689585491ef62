// The fake backend's workspace sync: what the front end's sync engine reads
// and writes, kept in memory per workspace.
#include <algorithm>

#include "fake_cloud.h"
#include "fake_cloud_blocks.h"
#include "zarp/base/json.h"
#include "zarp/oauth/query_params.h"

namespace zarp::cloud_auth::testing {

namespace {

// With a null body the reply carries neither a body nor a Content-Type header, as the 204 for
// "ack" needs.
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

// The key is the compact text of a two-element array, such as ["page","p1"], so that type and id
// cannot run into each other. It orders the entities of a workspace and doubles as the "after"
// cursor of the snapshot route.
std::string entity_key(const Json& entity) {
  return dump_json(Json::array({entity.value("entityType", ""), entity.value("entityId", "")}));
}

// Revisions travel as decimal strings. Anything else gives -1, which no stored revision has; the
// limit of 18 digits keeps stoll within a long long.
long long revision_of(const Json& value) {
  if (!value.is_string()) return -1;
  const std::string text = value.get<std::string>();
  if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) return -1;
  return std::stoll(text);
}

// An absent query and an absent name both give an empty string, so callers cannot tell them from a
// parameter sent empty.
std::string param(const FakeRequest& request, std::string_view name) {
  const auto q = request.target.find('?');
  if (q == std::string::npos) return {};
  return oauth::first_query_value(oauth::form_query_pairs(request.target.substr(q + 1)), name).value_or("");
}

// A sign, a letter or more than nine digits gives the fallback and not an error: "-5" and
// "1234567890" both count as not given.
long long number_param(const FakeRequest& request, std::string_view name, long long fallback) {
  const std::string text = param(request, name);
  if (text.empty() || !std::all_of(text.begin(), text.end(), ::isdigit) || text.size() > 9) return fallback;
  return std::stoll(text);
}

}  // namespace

// Serves one sync request with the mutex held from start to end, so a push checks and writes its
// revisions with no other request in between. The block format helpers it calls rely on this lock
// and do not take it themselves.
FakeResponse FakeCloud::sync(const FakeRequest& request, const std::string& user_id, std::string_view path) {
  std::lock_guard lock(mutex_);
  const FakeCloudUser* user = user_by_id(user_id);
  // Data belongs to the workspace and not to the user, so users who share a workspace id see the
  // same entities. An unknown user gets a workspace named by the user id.
  const std::string workspace_id = user ? user->workspace_id : user_id;
  auto [found, created] = workspaces_.try_emplace(workspace_id);
  SyncWorkspace& ws = found->second;
  // The initial format is copied once, when the first request creates the workspace; afterwards
  // only the block-format routes change it.
  if (created) ws.block_format = initial_block_format_;
  const std::string& method = request.method;

  // Device registration has a prefix of its own, so it has to be handled before the sync prefix is
  // cut off below. The body is kept whole, since block_format_blockers later looks for the
  // capabilities in it.
  if (path.starts_with(kFakeDevicesPrefix) && method == "PUT") {
    Result<Json> body = parse_json(request.body);
    if (!body.ok() || !body->is_object()) return sync_error(400, "BAD_REQUEST");
    ws.devices[std::string(path.substr(kFakeDevicesPrefix.size()))] = *body;
    return sync_reply(200, Json{{"ok", true}});
  }
  const std::string route(path.substr(kFakeSyncPrefix.size()));
  if (route == "bootstrap" && method == "GET") {
    Json body{{"protocolVersion", 1}, {"userId", user_id}, {"workspaceId", workspace_id}};
    // With format 0 the reply has no block format fields at all, like a backend that does not know
    // them.
    if (ws.block_format != 0) {
      body.update(block_format_reply(ws));
      body["blockFormatBlockers"] = block_format_blockers(ws);
    }
    return sync_reply(200, body);
  }
  // The prefix test also lets longer names through; block_format answers 404 for those it does not
  // know.
  if (route.starts_with("block-format") && method == "POST") return block_format(ws, request, route);
  if (route == "ack" && method == "POST") return sync_reply(204, nullptr);
  if (route == "snapshot" && method == "GET") {
    // No limit means 500, "0" is raised to 1 and "5000" is lowered to 1000. The minimum of 1 also
    // matters for nextAfter below.
    const long long limit = std::clamp(number_param(request, "limit", 500), 1LL, 1000LL);
    const std::string after = param(request, "after");
    Json entities = Json::array();
    // Pages follow the key order, and upper_bound resumes strictly behind the last key sent, so no
    // entity is repeated.
    auto it = after.empty() ? ws.entities.begin() : ws.entities.upper_bound(after);
    for (; it != ws.entities.end() && static_cast<long long>(entities.size()) < limit; ++it)
      entities.push_back(it->second);
    Json body{{"protocolVersion", 1}, {"revision", std::to_string(ws.revision)}, {"entities", entities}};
    // The last key sent is returned only if something is left. As the limit is at least 1, the
    // loop has then moved at least one step, so std::prev stays inside the map.
    if (it != ws.entities.end()) body["nextAfter"] = std::prev(it)->first;
    return sync_reply(200, body);
  }
  if (route == "pull" && method == "GET") {
    // A missing cursor reads as an empty string and so as -1, which is refused like one beyond the
    // head. A first pull has to send "0".
    const long long cursor = revision_of(Json(param(request, "cursor")));
    if (cursor < 0 || cursor > ws.revision) return sync_error(400, "INVALID_CURSOR");
    const long long limit = std::clamp(number_param(request, "limit", 100), 1LL, 1000LL);
    Json batches = Json::array();
    long long next = cursor;
    for (const Json& batch : ws.batches) {
      const long long revision = revision_of(batch["revision"]);
      // Batches are appended as the revision grows, so they are in ascending order and the first
      // one past the limit can end the loop.
      if (revision <= cursor) continue;
      if (static_cast<long long>(batches.size()) >= limit) break;
      batches.push_back(batch);
      next = revision;
    }
    // With batches 1 to 5, cursor 2 and limit 2, the page holds 3 and 4, the next cursor is 4 and
    // hasMore is true. The following pull finds only 5, fewer than the limit, so its cursor is set
    // to the head and hasMore is false.
    if (batches.size() < static_cast<std::size_t>(limit)) next = ws.revision;
    Json page{{"protocolVersion", 1},
              {"nextCursor", std::to_string(next)},
              {"head", std::to_string(ws.revision)},
              {"hasMore", next < ws.revision},
              {"batches", batches}};
    if (ws.block_format != 0) page["blockFormat"] = ws.block_format;
    return sync_reply(200, page);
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
    // Once pages are blocks, a page written with its text would put it where no device reads it.
    if (ws.block_format >= kFakeBlockFormat) {
      // The whole operation is looked at before anything is written, so one page in the old form
      // turns down all of its mutations.
      for (const Json& mutation : operation["mutations"]) {
        const Json entity{{"entityType", mutation.value("entityType", "")}, {"data", mutation.value("data", Json())}};
        if (mutation.value("action", "") == "put" && is_old_form_page(entity))
          return sync_reply(409, Json{{"status", "conflict"},
                                      {"operationId", operation_id},
                                      {"code", "BLOCK_FORMAT_CHANGED"},
                                      {"conflicts", Json::array()}});
      }
    }
    // Each mutation names the revision it was based on, and all are compared before the first
    // write. A single mismatch therefore leaves the workspace untouched, and the reply lists every
    // conflicting entity with its current state.
    Json conflicts = Json::array();
    for (const Json& mutation : operation["mutations"]) {
      auto current = ws.entities.find(entity_key(mutation));
      // An entity that was never written counts as revision "0". A deleted one still has its row,
      // so writing it again needs the revision of the deletion and not "0".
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
    // One operation takes one revision, however many mutations it has: at head 4, a push of two
    // entities stamps both with "5" and adds one batch "5".
    ws.revision += 1;
    const std::string revision = std::to_string(ws.revision);
    Json changes = Json::array();
    for (const Json& mutation : operation["mutations"]) {
      const bool deleted = mutation.value("action", "") == "delete";
      // A deletion is stored as a row with empty data and "deleted" set. It is not erased, so
      // snapshots pass it on and later pushes can be checked against its revision.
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
    // The batch serves later pulls and is also the receipt: a repeated push or an "operations/"
    // lookup finds it by its operationId.
    ws.batches.push_back(batch);
    return sync_reply(200, Json{{"status", "applied"}, {"operationId", operation_id}, {"batch", batch}});
  }
  return sync_error(404, "NOT_FOUND");
}

Json FakeCloud::block_format_reply(const SyncWorkspace& ws) {
  return Json{{"blockFormat", ws.block_format}, {"blockFormatRevision", std::to_string(ws.block_format_revision)}};
}

// Lists the devices that do not declare kFakeBlockCapability. A device without a capabilities
// array counts as unable, while a workspace with no registered device has no blockers.
Json FakeCloud::block_format_blockers(const SyncWorkspace& ws) {
  Json out = Json::array();
  for (const auto& [id, device] : ws.devices) {
    const Json* capabilities = device.contains("capabilities") ? &device["capabilities"] : nullptr;
    const bool capable =
        capabilities != nullptr && capabilities->is_array() &&
        std::find(capabilities->begin(), capabilities->end(), Json(kFakeBlockCapability)) != capabilities->end();
    if (capable) continue;
    Json blocker{{"id", id}};
    for (const char* key : {"name", "platform", "appVersion"})
      if (device.contains(key)) blocker[key] = device[key];
    out.push_back(std::move(blocker));
  }
  return out;
}

// POST "block-format" asks for the switch (409 with the devices that cannot
// hold blocks); POST "block-format/convert" converts up to `limit` pages, one
// migration batch each, and reaches format 3 when none is left.
FakeResponse FakeCloud::block_format(SyncWorkspace& ws, const FakeRequest& request, const std::string& route) {
  // A workspace at format 0 answers 404 to both routes, as if the backend had no block format.
  if (ws.block_format == 0 || (route != "block-format" && route != "block-format/convert"))
    return sync_error(404, "NOT_FOUND");
  Result<Json> body = parse_json(request.body);
  if (!body.ok() || !body->is_object() || !(*body)["deviceId"].is_string()) return sync_error(400, "BAD_REQUEST");
  if (route == "block-format") {
    // Only format 1 can be switched; in a later format the request changes nothing and returns the
    // current state, so it can be repeated.
    if (ws.block_format == 1) {
      Json blockers = block_format_blockers(ws);
      if (!blockers.empty())
        return sync_reply(409, Json{{"error", Json{{"code", "BLOCK_FORMAT_BLOCKED"}, {"blockers", blockers}}}});
      ws.block_format = kFakeBlockFormat;
      // The switch itself rewrites no entity and adds no batch; it only notes the head at which it
      // happened. The pages are rewritten by the convert route.
      ws.block_format_revision = ws.revision;
    }
    return sync_reply(200, block_format_reply(ws));
  }
  // In the other formats there is nothing to convert, and the call only reports the state.
  if (ws.block_format == kFakeBlockFormat) {
    long long limit = (*body)["limit"].is_number_integer() ? (*body)["limit"].get<long long>() : 100;
    // The pages are copied out first, because the loop below writes to the same map and still
    // needs each page as it was. With 250 old pages and no limit given, three calls convert 100,
    // 100 and 50, and the third one finishes the migration.
    std::vector<Json> pages;
    for (const auto& [key, entity] : ws.entities)
      if (is_old_form_page(entity) && static_cast<long long>(pages.size()) < std::clamp(limit, 1LL, 1000LL))
        pages.push_back(entity);
    for (const Json& before : pages) {
      const std::string kind = before["entityType"].get<std::string>();
      const std::string id = before["entityId"].get<std::string>();
      std::optional<PageAsBlocks> converted = page_as_blocks(kind, id, before["data"]);
      // Pages converted earlier in this call keep their new form and their batches; the failing
      // page has not yet taken a revision.
      if (!converted) return sync_error(500, "CONVERSION_FAILED");
      ws.revision += 1;
      const std::string revision = std::to_string(ws.revision);
      // Stamps and stores a record, then returns it for the batch. A page and its blocks all go
      // through here, so they share one revision and reach a pulling device together.
      auto after = [&](Json record) {
        record["revision"] = revision;
        record["deleted"] = false;
        ws.entities[entity_key(record)] = record;
        return record;
      };
      // The page's change carries its old state as "before"; the blocks are listed with "after"
      // only.
      Json changes = Json::array(
          {Json{{"before", before},
                {"after", after(Json{{"entityType", kind}, {"entityId", id}, {"data", converted->page}})}}});
      for (Json& block : converted->blocks) changes.push_back(Json{{"after", after(std::move(block))}});
      ws.batches.push_back(Json{{"revision", revision}, {"source", "migration"}, {"changes", std::move(changes)}});
    }
    // This runs even if the call converted nothing, so a workspace without old pages reaches
    // format 3 on its first convert call.
    if (std::none_of(ws.entities.begin(), ws.entities.end(),
                     [](const auto& item) { return is_old_form_page(item.second); })) {
      ws.block_format = 3;
      ws.block_format_revision = ws.revision;
    }
  }
  return sync_reply(200, block_format_reply(ws));
}

// Applies to workspaces created afterwards; those that exist keep their format.
void FakeCloud::set_initial_block_format(int format) {
  std::lock_guard lock(mutex_);
  initial_block_format_ = format;
}

// A workspace that no request has touched yet reports the format it would be created with, and
// asking does not create it.
int FakeCloud::sync_block_format(const std::string& workspace_id) const {
  std::lock_guard lock(mutex_);
  auto ws = workspaces_.find(workspace_id);
  return ws == workspaces_.end() ? initial_block_format_ : ws->second.block_format;
}

// Returns copies in key order, deleted entities included, so a test that counts live ones has to
// look at "deleted".
std::vector<Json> FakeCloud::sync_entities(const std::string& workspace_id) const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  auto ws = workspaces_.find(workspace_id);
  if (ws == workspaces_.end()) return out;
  for (const auto& [key, entity] : ws->second.entities) out.push_back(entity);
  return out;
}

// Zero stands for a workspace without any request as well as for one without any write.
long long FakeCloud::sync_revision(const std::string& workspace_id) const {
  std::lock_guard lock(mutex_);
  auto ws = workspaces_.find(workspace_id);
  return ws == workspaces_.end() ? 0 : ws->second.revision;
}

}  // namespace zarp::cloud_auth::testing
