// A Todoist stand-in for tests and end-to-end runs: the API v1 sync endpoint
// (items, projects, sections; the commands item_add, item_update,
// item_delete, item_close, item_uncomplete and project_add, each applied
// once per command uuid as Todoist does), the user profile, one project and the
// completed-task listing. Requests must carry the configured bearer
// token. Safe to use from the server's connection threads.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fake_http_server.h"
#include "zarp/base/json.h"

namespace zarp::tasks::testing {

class FakeTodoist {
 public:
  explicit FakeTodoist(std::string token = "fake-todoist-token-0000000000");

  net::testing::FakeResponse handle(const net::testing::FakeRequest& request);

  // The state, as Todoist objects.
  Json items() const;  // active and completed, not deleted
  Json find_item(const std::string& id) const;
  void add_project(const std::string& id, const std::string& name, bool inbox = false);
  // `state`: "live", "archived" or "deleted".
  void add_section(const std::string& id, const std::string& project_id, const Json& name,
                   const std::string& state = "live");
  void archive_project(const std::string& id);
  Json projects() const;
  std::string add_item(Json item);  // gets an id and project when missing; returns the id
  int commands_applied() const;
  // The next sync that carries commands applies them, then loses its reply
  // (the connection is reset), as a reply lost on the way back.
  void lose_next_command_reply();
  // Command replies leave out the projects, as an incremental reply that
  // carries no project changes; readers must ask for a new project itself.
  void omit_projects_from_command_replies();

 private:
  Json sync(const Json& body);
  Json apply(const Json& command, Json& mapping);
  Json state_reply(bool full, bool with_projects);

  mutable std::mutex mutex_;
  std::string token_;
  Json projects_ = Json::array();
  Json items_ = Json::array();
  Json sections_ = Json::array();
  Json applied_ = Json::object();  // uuid -> temp id mapping it produced
  int next_id_ = 1000;
  int sync_count_ = 0;
  int commands_ = 0;
  bool lose_reply_ = false;
  bool command_replies_without_projects_ = false;
};

}  // namespace zarp::tasks::testing
