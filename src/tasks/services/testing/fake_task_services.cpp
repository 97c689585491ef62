/*
 * Answers task-service requests from JSON held in memory. A request enters handle, which takes the
 * mutex, checks the bearer token and passes the path to the subclass's route; route reads or
 * changes lists_ and tasks_ and raises writes_ for a change, which tells handle whether an armed
 * reply loss is due. Seeding calls and routes draw from the same next_id_, so ids and entity tags
 * share one rising sequence. The mutex is not recursive and stays held through route, so nothing
 * called from there may use the public locking methods. The token endpoint keeps its own mutex and
 * passes new tokens on through a callback.
 */
#include "fake_task_services.h"

#include "fake_replies.h"
#include "zarp/base/encoding.h"

namespace zarp::tasks::testing {
namespace {

FakeResponse no_content() { return {204, {}, ""}; }
FakeResponse not_found() { return json_reply(404, {{"error", "not found"}}); }

// Splits before decoding, so an encoded slash stays inside its segment. The scan starts at 1 to
// skip the leading slash: "/v1.0/me" gives "v1.0" and "me". A trailing slash adds an empty last
// segment, which changes the size the routes compare against.
std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 1;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    out.push_back(percent_decode(path.substr(at, end - at)));
    at = end + 1;
  }
  return out;
}

// Reads a listing offset. Empty text and text with a non-digit both give 0, so a request without a
// paging parameter starts at the first item.
std::size_t number_or_zero(const std::string& text) {
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

// Shallow: a nested object in the patch replaces the old one whole, and a null is stored as null
// rather than removing the key.
void merge(Json& target, const Json& patch) {
  for (auto it = patch.begin(); it != patch.end(); ++it) target[it.key()] = it.value();
}

}  // namespace

FakeResponse FakeTaskService::handle(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  // A missing header compares unequal to the expected text, so it gets the same 401 as a wrong
  // token.
  if (request.header("Authorization") != "Bearer " + token_) return json_reply(401, {{"error", "unauthorized"}});
  const std::string path = request.target.substr(0, request.target.find('?'));
  const int writes_before = writes_;
  FakeResponse response = route(request, path, "https://" + request.header("Host").value_or("127.0.0.1"));
  // The loss stays armed through reads and refused writes, because only a raised writes_ uses it
  // up. The change is already stored when the reply is cut, so a client that simply retries meets
  // its own earlier write.
  if (lose_write_reply_ && writes_ > writes_before) {
    lose_write_reply_ = false;
    response.cut = true;
  }
  return response;
}

void FakeTaskService::lose_next_write_reply() {
  std::lock_guard lock(mutex_);
  lose_write_reply_ = true;
}

void FakeTaskService::set_token(std::string token) {
  std::lock_guard lock(mutex_);
  token_ = std::move(token);
}

void FakeTaskService::add_list(Json list) {
  std::lock_guard lock(mutex_);
  // The id must be read before the list is moved away below. Adding a list under a known id
  // empties its tasks, so add lists before their tasks.
  tasks_[list["id"].get<std::string>()] = Json::array();
  lists_.push_back(std::move(list));
}

std::string FakeTaskService::add_task(const std::string& list_id, Json task) {
  std::lock_guard lock(mutex_);
  if (!task.contains("id")) task["id"] = "task" + std::to_string(next_id_++);
  // An unknown list id gets its task array here, but no entry in lists_, so list listings will not
  // show it.
  tasks_[list_id].push_back(task);
  return task["id"].get<std::string>();
}

Json FakeTaskService::tasks_of(const std::string& list_id) const {
  std::lock_guard lock(mutex_);
  // The contains check matters because this method is const: operator[] cannot create a missing
  // key here.
  return tasks_.contains(list_id) ? tasks_[list_id] : Json::array();
}

int FakeTaskService::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

// The pointer refers into the array in tasks_. It holds only while the mutex is held and until a
// task is added to or erased from that list.
Json* FakeTaskService::find_task(const std::string& list_id, const std::string& id) {
  if (!tasks_.contains(list_id)) return nullptr;
  for (Json& task : tasks_[list_id])
    if (task["id"] == id) return &task;
  return nullptr;
}

Json FakeTaskService::page(const Json& all, std::size_t offset) const {
  Json out = Json::array();
  // An offset at or past the end gives an empty array, and the last page may be short.
  for (std::size_t i = offset; i < all.size() && i < offset + page_size; ++i) out.push_back(all[i]);
  return out;
}

// --- Microsoft To Do ------------------------------------------------------

FakeResponse FakeGraphTodo::route(const FakeRequest& request, const std::string& path, const std::string& origin) {
  const std::vector<std::string> s = segments(path);
  // With 250 items and a page_size of 100, the replies link to skip 100, then 200, and the third
  // has no link because 300 is not below 250. The page length comes from page_size, not from the
  // $top in the request.
  auto listing = [&](const Json& all) {
    const std::size_t skip = number_or_zero(query_value(request.target, "$skip"));
    Json reply = {{"value", page(all, skip)}};
    if (skip + page_size < all.size())
      reply["@odata.nextLink"] = origin + path + "?$top=100&$skip=" + std::to_string(skip + page_size);
    return json_reply(200, reply);
  };
  // A new number on every stamp makes a tag read before a change stop matching after it.
  auto stamp = [&](Json& task) { task["@odata.etag"] = "W/\"" + std::to_string(next_id_++) + "\""; };
  if (s.size() == 2 && s[1] == "me") return json_reply(200, {{"id", "ms-user-1"}, {"mail", "me@example.com"}});
  if (s.size() == 4 && s[2] == "todo" && s[3] == "lists" && request.method == "GET") return listing(lists_);
  // The contains check keeps tasks_[...] below from creating a list for an unknown id; such a
  // request ends in the 404 at the bottom.
  if (s.size() == 6 && s[5] == "tasks" && tasks_.contains(s[4])) {
    if (request.method == "GET") return listing(tasks_[s[4]]);
    if (request.method == "POST") {
      Json task = parse_json(request.body).value();
      // The server's id replaces one sent by the client. Id and tag each take a number: with
      // next_id_ at 1, the task becomes ms1 with tag W/"2".
      task["id"] = "ms" + std::to_string(next_id_++);
      if (!task.contains("status")) task["status"] = "notStarted";
      stamp(task);
      ++writes_;
      tasks_[s[4]].push_back(task);
      return json_reply(201, task);
    }
  }
  if (s.size() == 7 && s[5] == "tasks") {
    Json* task = find_task(s[4], s[6]);
    if (!task) return not_found();
    if (request.method == "GET") return json_reply(200, *task);
    // The check applies only if the client sends If-Match. It comes before the count, so a refused
    // write leaves writes_ and an armed reply loss untouched.
    if (auto tag = request.header("If-Match"); tag && *tag != (*task)["@odata.etag"])
      return json_reply(412, {{"error", "precondition failed"}});
    ++writes_;
    if (request.method == "DELETE") {
      Json& list = tasks_[s[4]];
      for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]["id"] == s[6]) list.erase(i);
      // The erase has left the task pointer stale, so this branch must return before the merge
      // below.
      return no_content();
    }
    merge(*task, parse_json(request.body).value());
    // Stamping after the merge keeps a tag in the patch from overriding the new one.
    stamp(*task);
    return json_reply(200, *task);
  }
  return not_found();
}

// --- Google Tasks ---------------------------------------------------------

FakeResponse FakeGoogleTasks::route(const FakeRequest& request, const std::string& path, const std::string&) {
  const std::vector<std::string> s = segments(path);
  auto listing = [&](const Json& all, const char* kind) {
    const std::size_t offset = number_or_zero(query_value(request.target, "pageToken"));
    Json reply = {{"kind", kind}};
    Json items = page(all, offset);
    // An empty page leaves out the items key altogether, so clients must cope with its absence.
    if (!items.empty()) reply["items"] = std::move(items);
    // The page token is simply the next offset as text: "100" after the first page of 100 when
    // more items follow.
    if (offset + page_size < all.size()) reply["nextPageToken"] = std::to_string(offset + page_size);
    return json_reply(200, reply);
  };
  auto stamp = [&](Json& task) { task["etag"] = "\"g" + std::to_string(next_id_++) + "\""; };
  if (path == "/oauth2/v3/userinfo") return json_reply(200, {{"sub", "google-user-1"}, {"email", "g@example.com"}});
  if (s.size() == 5 && s[2] == "users" && s[4] == "lists") return listing(lists_, "tasks#taskLists");
  if (s.size() == 5 && s[2] == "lists" && s[4] == "tasks" && tasks_.contains(s[3])) {
    if (request.method == "GET") return listing(tasks_[s[3]], "tasks#tasks");
    if (request.method == "POST") {
      Json task = parse_json(request.body).value();
      task["id"] = "g" + std::to_string(next_id_++);
      stamp(task);
      ++writes_;
      tasks_[s[3]].push_back(task);
      return json_reply(200, task);
    }
  }
  if (s.size() == 6 && s[2] == "lists" && s[4] == "tasks") {
    // Same order as the Graph route: look up, check the tag, count, then change. A failure at
    // either of the first two steps leaves the state as it was.
    Json* task = find_task(s[3], s[5]);
    if (!task) return not_found();
    if (request.method == "GET") return json_reply(200, *task);
    if (auto tag = request.header("If-Match"); tag && *tag != (*task)["etag"])
      return json_reply(412, {{"error", "precondition failed"}});
    ++writes_;
    if (request.method == "DELETE") {
      Json& list = tasks_[s[3]];
      for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]["id"] == s[5]) list.erase(i);
      return no_content();
    }
    merge(*task, parse_json(request.body).value());
    stamp(*task);
    return json_reply(200, *task);
  }
  return not_found();
}

// --- Dida365 ----------------------------------------------------------------

FakeResponse FakeDida::route(const FakeRequest& request, const std::string& path, const std::string&) {
  const std::vector<std::string> s = segments(path);  // "open", "v1", ...
  // Guards the reads of s[2] below.
  if (s.size() < 3) return not_found();
  if (s.size() == 3 && s[2] == "project" && request.method == "GET") {
    const std::size_t offset = number_or_zero(query_value(request.target, "offset"));
    Json projects = Json::array();
    // Projects come in steps of 200, independent of page_size.
    for (std::size_t i = offset; i < lists_.size() && i < offset + 200; ++i) projects.push_back(lists_[i]);
    return json_reply(200, projects);
  }
  if (s.size() == 5 && s[2] == "project" && s[4] == "data") {
    // The path word "inbox" is an alias: tasks are stored under inbox_id, so it has to be
    // translated before tasks_ is searched. A project without stored tasks gives an empty array,
    // not a 404.
    const std::string id = s[3] == "inbox" ? inbox_id : s[3];
    Json project = {{"id", id}, {"name", s[3] == "inbox" ? "Inbox" : id}, {"kind", "TASK"}};
    return json_reply(200, {{"project", project}, {"tasks", tasks_.contains(id) ? tasks_[id] : Json::array()}});
  }
  if (s.size() >= 6 && s[2] == "project" && s[4] == "task") {
    const std::string list = s[3] == "inbox" ? inbox_id : s[3];
    Json* task = find_task(list, s[5]);
    if (!task) return not_found();
    // Completing keeps the task in its list with a changed status, so later reads still return it.
    if (s.size() == 7 && s[6] == "complete" && request.method == "POST") {
      ++writes_;
      (*task)["status"] = 2;
      return no_content();
    }
    if (request.method == "GET") return json_reply(200, *task);
    if (request.method == "DELETE") {
      ++writes_;
      Json& tasks = tasks_[list];
      for (std::size_t i = 0; i < tasks.size(); ++i)
        if (tasks[i]["id"] == s[5]) tasks.erase(i);
      return no_content();
    }
  }
  if (s.size() == 4 && s[2] == "batch" && s[3] == "task" && request.method == "POST") {
    const Json body = parse_json(request.body).value();
    Json etags = Json::object();
    // Adds run before updates, so an update can change a task added in the same batch.
    for (const char* kind : {"add", "update"}) {
      if (!body.contains(kind)) continue;
      for (const Json& change : body[kind]) {
        // Each change must carry projectId and id, since the client chooses the id here.
        const std::string list = change["projectId"].get<std::string>();
        const std::string id = change["id"].get<std::string>();
        // Counted per change: a batch of three raises writes_ by 3, yet handle cuts just the one
        // reply.
        ++writes_;
        // Both kinds merge into a task that exists and append one that does not, so a repeated add
        // creates no duplicate.
        if (Json* task = find_task(list, id)) {
          merge(*task, change);
        } else {
          tasks_[list].push_back(change);
        }
        etags[id] = "etag" + std::to_string(next_id_++);
      }
    }
    return json_reply(200, {{"id2etag", etags}, {"id2error", Json::object()}});
  }
  return not_found();
}

// --- token endpoint -----------------------------------------------------------

FakeResponse FakeTokenEndpoint::handle(const FakeRequest& request) {
  std::string token;
  {
    // The lock ends before issue_ runs, so the callback may take other locks or call calls() and
    // forms() without deadlock. Storing the form first makes the first token fresh-token-1.
    std::lock_guard lock(mutex_);
    forms_.push_back(request.body);
    token = "fresh-token-" + std::to_string(forms_.size());
  }
  // Runs before the reply is built, so whoever receives the token here has it before the client
  // can use it.
  issue_(token);
  Json reply = {{"access_token", token}, {"expires_in", 3600}, {"token_type", "Bearer"}};
  // A code exchange hands out a refresh token; a refresh keeps the old one.
  if (request.body.find("grant_type=authorization_code") != std::string::npos)
    reply["refresh_token"] = "refresh-from-code";
  return json_reply(200, reply);
}

int FakeTokenEndpoint::calls() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(forms_.size());
}

std::vector<std::string> FakeTokenEndpoint::forms() const {
  std::lock_guard lock(mutex_);
  return forms_;
}

}  // namespace zarp::tasks::testing
