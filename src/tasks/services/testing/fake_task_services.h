// Stand-ins of Microsoft To Do (Graph), Google Tasks, Dida365 and an OAuth
// token endpoint, built from the services' request and reply forms that the
// task code uses: paged listings, single-task reads, creates, updates with
// entity tags, deletes. Each accepts one bearer token at a time; the token
// endpoint hands out a new one per refresh. Safe across connection threads.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fake_http_server.h"
#include "zarp/base/json.h"

namespace zarp::tasks::testing {

using net::testing::FakeRequest;
using net::testing::FakeResponse;

class FakeTaskService {
 public:
  explicit FakeTaskService(std::string token) : token_(std::move(token)) {}
  virtual ~FakeTaskService() = default;

  FakeResponse handle(const FakeRequest& request);
  void set_token(std::string token);
  std::size_t page_size = 100;  // items per listing page

  // Lists and tasks by list id: {"id","title"...} as the service writes them.
  void add_list(Json list);
  std::string add_task(const std::string& list_id, Json task);
  Json tasks_of(const std::string& list_id) const;
  int writes() const;  // creates, updates and deletes applied
  // The next write is applied, then its reply is lost (connection reset).
  void lose_next_write_reply();

 protected:
  virtual FakeResponse route(const FakeRequest& request, const std::string& path, const std::string& origin) = 0;
  Json* find_task(const std::string& list_id, const std::string& id);
  Json page(const Json& all, std::size_t offset) const;

  mutable std::mutex mutex_;
  std::string token_;
  Json lists_ = Json::array();
  Json tasks_ = Json::object();  // list id -> array of tasks
  int next_id_ = 1;
  int writes_ = 0;
  bool lose_write_reply_ = false;
};

class FakeGraphTodo : public FakeTaskService {
 public:
  using FakeTaskService::FakeTaskService;

 protected:
  FakeResponse route(const FakeRequest& request, const std::string& path, const std::string& origin) override;
};

class FakeGoogleTasks : public FakeTaskService {
 public:
  using FakeTaskService::FakeTaskService;

 protected:
  FakeResponse route(const FakeRequest& request, const std::string& path, const std::string& origin) override;
};

class FakeDida : public FakeTaskService {
 public:
  using FakeTaskService::FakeTaskService;
  std::string inbox_id = "inbox1234";

 protected:
  FakeResponse route(const FakeRequest& request, const std::string& path, const std::string& origin) override;
};

// POST <path>: a fresh access token per call, handed to `issue`.
class FakeTokenEndpoint {
 public:
  explicit FakeTokenEndpoint(std::function<void(const std::string&)> issue) : issue_(std::move(issue)) {}
  FakeResponse handle(const FakeRequest& request);
  int calls() const;
  std::vector<std::string> forms() const;

 private:
  mutable std::mutex mutex_;
  std::function<void(const std::string&)> issue_;
  std::vector<std::string> forms_;
};

}  // namespace zarp::tasks::testing
