/*
 * Keeps projects, sections and items in memory and serves them over a sync endpoint and a few read
 * endpoints. handle takes the mutex, checks the token and passes a sync body to sync, which runs
 * its commands through apply and then lets state_reply describe the result. Those three helpers
 * take no lock and rely on the caller's, as the mutex is held throughout. Deleting, closing and
 * archiving only set flags, so entries stay stored and each reader filters for what it needs.
 */
#include "fake_todoist.h"

#include "fake_replies.h"
#include "zarp/base/encoding.h"

namespace zarp::tasks::testing {
namespace {

using net::testing::FakeRequest;
using net::testing::FakeResponse;

// Without a query, find gives npos and substr returns the whole target.
std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

// A fixed time keeps results the same from run to run.
std::string now_text() { return "2026-01-01T00:00:00.000000Z"; }

}  // namespace

FakeTodoist::FakeTodoist(std::string token) : token_(std::move(token)) {}

void FakeTodoist::add_project(const std::string& id, const std::string& name, bool inbox) {
  std::lock_guard lock(mutex_);
  projects_.push_back(
      {{"id", id}, {"name", name}, {"inbox_project", inbox}, {"is_deleted", false}, {"is_archived", false}});
}

void FakeTodoist::add_section(const std::string& id, const std::string& project_id, const Json& name,
                              const std::string& state) {
  std::lock_guard lock(mutex_);
  Json section = {{"id", id}, {"project_id", project_id}};
  // A null name leaves the key out entirely, so a section without a name can be set up.
  if (!name.is_null()) section["name"] = name;
  // Any state other than "deleted" or "archived" gives an active section.
  section["is_deleted"] = state == "deleted";
  section["is_archived"] = state == "archived";
  sections_.push_back(std::move(section));
}

void FakeTodoist::archive_project(const std::string& id) {
  std::lock_guard lock(mutex_);
  for (Json& project : projects_)
    if (project["id"] == id) project["is_archived"] = true;
}

Json FakeTodoist::projects() const {
  std::lock_guard lock(mutex_);
  return projects_;
}

void FakeTodoist::omit_projects_from_command_replies() {
  std::lock_guard lock(mutex_);
  command_replies_without_projects_ = true;
}

// Fills in what the caller left out, because the readers below fetch checked and is_deleted as
// booleans and would throw on a missing one. Without a project the item goes to the first one
// added, or to "inbox" if there is none.
std::string FakeTodoist::add_item(Json item) {
  std::lock_guard lock(mutex_);
  if (!item.contains("id")) item["id"] = std::to_string(next_id_++);
  if (!item.contains("project_id")) item["project_id"] = projects_.empty() ? "inbox" : projects_[0]["id"];
  for (const char* key : {"content", "description"})
    if (!item.contains(key)) item[key] = "";
  if (!item.contains("priority")) item["priority"] = 1;
  if (!item.contains("checked")) item["checked"] = false;
  if (!item.contains("due")) item["due"] = nullptr;
  // These two are set whatever the caller passed, so an item cannot be seeded as deleted.
  item["is_deleted"] = false;
  item["updated_at"] = now_text();
  items_.push_back(item);
  return item["id"].get<std::string>();
}

Json FakeTodoist::items() const {
  std::lock_guard lock(mutex_);
  // Completed items are included; only deleted ones are left out.
  Json out = Json::array();
  for (const Json& item : items_)
    if (!item["is_deleted"].get<bool>()) out.push_back(item);
  return out;
}

// Unlike items(), this also finds deleted items, so a test can check the flag. An unknown id gives
// a JSON null.
Json FakeTodoist::find_item(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const Json& item : items_)
    if (item["id"] == id) return item;
  return nullptr;
}

int FakeTodoist::commands_applied() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void FakeTodoist::lose_next_command_reply() {
  std::lock_guard lock(mutex_);
  lose_reply_ = true;
}

// The full argument only sets the full_sync flag: either way the reply lists every active item. A
// closed or deleted item is noticed by its absence, while archived projects and sections are sent
// with their flags.
Json FakeTodoist::state_reply(bool full, bool with_projects) {
  Json reply = Json::object();
  reply["sync_token"] = "fake-sync-" + std::to_string(++sync_count_);
  reply["full_sync"] = full;
  Json active = Json::array();
  for (const Json& item : items_)
    if (!item["checked"].get<bool>() && !item["is_deleted"].get<bool>()) active.push_back(item);
  reply["items"] = std::move(active);
  if (with_projects) reply["projects"] = projects_;
  reply["sections"] = sections_;
  return reply;
}

// Returns the command's status, "ok" or an error object, and records in mapping the real id given
// for a temp_id. The command must have args, and the two add types need a temp_id as well.
Json FakeTodoist::apply(const Json& command, Json& mapping) {
  const std::string type = command.value("type", "");
  const Json& args = command["args"];
  // The pointer leads into items_, so it must not be kept across an added item.
  auto item_of = [&](const Json& id) -> Json* {
    for (Json& item : items_)
      if (item["id"] == id) return &item;
    return nullptr;
  };
  if (type == "item_add") {
    Json item = Json::object();
    item["id"] = std::to_string(next_id_++);
    item["project_id"] = args.value("project_id", "");
    item["content"] = args.value("content", "");
    item["description"] = args.value("description", "");
    item["due"] = args.contains("due") ? args["due"] : Json(nullptr);
    item["priority"] = args.value("priority", 1);
    item["checked"] = false;
    item["is_deleted"] = false;
    item["parent_id"] = args.contains("parent_id") ? args["parent_id"] : Json(nullptr);
    item["section_id"] = args.contains("section_id") ? args["section_id"] : Json(nullptr);
    item["updated_at"] = now_text();
    mapping[command["temp_id"].get<std::string>()] = item["id"];
    items_.push_back(std::move(item));
    return "ok";
  }
  if (type == "project_add") {
    const std::string id = "p" + std::to_string(next_id_++);
    projects_.push_back({{"id", id}, {"name", args.value("name", "")}, {"is_deleted", false}, {"is_archived", false}});
    mapping[command["temp_id"].get<std::string>()] = id;
    return "ok";
  }
  // The remaining types act on an existing item, so the lookup comes before the type is checked:
  // an unknown type with an unknown id reports the missing item. A missing id becomes null and
  // matches no text id.
  Json* item = item_of(args.value("id", Json(nullptr)));
  if (!item) return {{"error", "Item not found"}, {"error_code", 22}};
  // Only these four keys are copied, and a due of null clears the date. Each successful change
  // also sets updated_at, where 10 + commands_ % 50 keeps the seconds at two digits: 3 gives 13,
  // and 50 starts again at 10.
  if (type == "item_update") {
    for (const char* key : {"content", "description", "due", "priority"})
      if (args.contains(key)) (*item)[key] = args[key];
  } else if (type == "item_delete") {
    (*item)["is_deleted"] = true;
  } else if (type == "item_close") {
    (*item)["checked"] = true;
  } else if (type == "item_uncomplete") {
    (*item)["checked"] = false;
  } else {
    return {{"error", "Unknown command"}};
  }
  (*item)["updated_at"] = "2026-01-01T00:00:" + std::to_string(10 + (commands_ % 50)) + ".000000Z";
  return "ok";
}

Json FakeTodoist::sync(const Json& body) {
  Json status = Json::object();
  Json mapping = Json::object();
  if (body.contains("commands")) {
    for (const Json& command : body["commands"]) {
      const std::string uuid = command.value("uuid", "");
      // A uuid seen before is not run again; its saved ids are returned instead. A client that
      // resends after a lost reply thus learns the real id without creating a second item. This
      // needs a distinct uuid for each command.
      if (applied_.contains(uuid)) {
        for (auto& [key, value] : applied_[uuid].items()) mapping[key] = value;
        status[uuid] = "ok";
        continue;
      }
      // A separate mapping per command, so that only its own ids are saved under its uuid.
      Json local = Json::object();
      status[uuid] = apply(command, local);
      ++commands_;
      applied_[uuid] = local;
      for (auto& [key, value] : local.items()) mapping[key] = value;
    }
  }
  const bool commands = body.contains("commands");
  // Built after the commands have run, so the reply shows their effect. Projects are left out only
  // if the body has commands and the switch is set; plain reads still carry them. A missing
  // sync_token counts as "*", a full sync.
  Json reply = state_reply(body.value("sync_token", "*") == "*", !(commands && command_replies_without_projects_));
  reply["sync_status"] = std::move(status);
  reply["temp_id_mapping"] = std::move(mapping);
  return reply;
}

FakeResponse FakeTodoist::handle(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  // For end-to-end tests: what the fake holds, without a token.
  if (request.method == "GET" && path_of(request.target) == "/fake/state")
    return json_reply(200, {{"items", items_}, {"projects", projects_}, {"sections", sections_}});
  if (request.header("Authorization") != "Bearer " + token_) return json_reply(401, {{"error", "Unauthorized"}});
  const std::string path = path_of(request.target);
  // Matching the end of the path lets a client use a base address with a prefix.
  if (request.method == "POST" && path.ends_with("/api/v1/sync")) {
    Result<Json> body = parse_json(request.body);
    if (!body) return json_reply(400, {{"error", "bad json"}});
    const bool commands = body->contains("commands");
    FakeResponse reply = json_reply(200, sync(*body));
    // Only a request with commands uses up the armed loss, so reads in between get their replies.
    // By now the commands have taken effect, which leaves the client to find out by resending
    // them.
    if (commands && lose_reply_) {
      lose_reply_ = false;
      reply.cut = true;
    }
    return reply;
  }
  if (request.method == "GET" && path.ends_with("/api/v1/user"))
    return json_reply(200, {{"id", "fake-user-1"}, {"email", "tester@example.com"}, {"full_name", "Tester"}});
  if (request.method == "GET" && path.find("/api/v1/projects/") != std::string::npos) {
    // The id is whatever follows the last slash. Archived projects are found too, which lets a
    // client tell them from unknown ones.
    const std::string id = path.substr(path.rfind('/') + 1);
    for (const Json& project : projects_)
      if (project["id"] == id) return json_reply(200, project);
    return json_reply(404, {{"error", "not found"}});
  }
  if (request.method == "GET" && path.ends_with("/tasks/completed/by_completion_date")) {
    // Returns every closed item that is not deleted, whatever time range the query gives, in one
    // page with a null cursor.
    Json completed = Json::array();
    for (const Json& item : items_)
      if (item["checked"].get<bool>() && !item["is_deleted"].get<bool>()) completed.push_back(item);
    (void)query_value(request.target, "since");
    return json_reply(200, {{"items", completed}, {"next_cursor", nullptr}});
  }
  return json_reply(404, {{"error", "no such endpoint"}});
}

}  // namespace zarp::tasks::testing
