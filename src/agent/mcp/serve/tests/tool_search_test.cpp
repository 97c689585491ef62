/*
 * Drives semantic_tool_search and search_socket_call against a real Unix socket whose replies each
 * test scripts. The transport can be chosen just once per process, so the suite fixes one socket
 * path up front and the tests bind their own ScriptedSocket there in turn. Search results live in
 * a SnapshotIndex, so a fresh index starts with an empty cache. The number of connections the
 * socket has counted then shows whether a page came from the service or from the cache.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "zarp/agent/mcp/tool_search.h"

namespace zarp::agent::mcp {
namespace {

namespace fs = std::filesystem;

// A search socket whose answers the test scripts: a real Unix socket served
// by one thread, one request line per connection, as the run's socket does.
class ScriptedSocket {
 public:
  using Answer = std::function<std::string(const Json& request)>;

  // bind() fails on a path that already exists, so a file left there is removed first. Listening
  // starts before the thread does, so a client can connect as soon as the constructor returns; its
  // connection waits in the backlog until serve() accepts it.
  ScriptedSocket(const fs::path& path, Answer answer) : path_(path), answer_(std::move(answer)) {
    fs::remove(path_);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    // Started in the body rather than the initialiser list because serve() uses calls_, mutex_ and
    // requests_, which are declared, and so constructed, after thread_.
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown makes the blocked accept() fail, which ends serve(); without it the join would
  // wait forever. The descriptor is closed after the join so that its number cannot be reused
  // while the thread still accepts on it.
  ~ScriptedSocket() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    fs::remove(path_);
  }

  int calls() const { return calls_.load(); }
  std::vector<Json> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (true) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string line;
      char c;
      while (::read(client, &c, 1) == 1 && c != '\n') line += c;
      auto request = parse_json(line);
      // Counted and recorded before the reply is written, so a test that holds its answer already
      // sees this call in calls() and requests().
      ++calls_;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request ? *request : Json(nullptr));
      }
      const std::string reply = answer_(request ? *request : Json(nullptr));
      // An empty reply writes nothing: the client just sees the connection close.
      if (!reply.empty()) [[maybe_unused]]
        auto n = ::write(client, reply.data(), reply.size());
      ::close(client);
    }
  }

  fs::path path_;
  Answer answer_;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<int> calls_{0};
  std::mutex mutex_;
  std::vector<Json> requests_;
};

class ToolSearch : public ::testing::Test {
 protected:
  // mkdtemp writes the final name into its argument, hence the modifiable array. The path stays
  // the same for the whole suite because a second use_search_socket would have no effect.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/zarp-tool-search-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    use_search_socket(socket_path());
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }
  static fs::path socket_path() { return folder_ / "search.sock"; }

  // The null projectId means no project filter, and includeCompleted keeps finished tasks, so by
  // default every key found in the library is a hit.
  static Json request(std::string_view tool, std::string_view mode, std::uint64_t offset = 0,
                      std::uint64_t limit = 20) {
    return Json{{"tool", tool},     {"query", "q"},   {"projectId", nullptr}, {"includeCompleted", true},
                {"offset", offset}, {"limit", limit}, {"mode", mode}};
  }

  static inline fs::path folder_;
};

// `count` keys "task:t<i>" starting at `from`, answering `total`.
std::string task_keys(std::uint64_t from, std::uint64_t count, std::uint64_t total) {
  Json keys = Json::array();
  // Stops at `total` as a last page would: from 200 with count 50 and total 250 it gives t200 to
  // t249.
  for (std::uint64_t i = from; i < from + count && i < total; ++i) keys.push_back("task:t" + std::to_string(i));
  return dump_json(Json{{"keys", keys}, {"total", total}}) + "\n";
}

Json task_library(int size) {
  Json library = Json::array();
  for (int i = 0; i < size; ++i) library.push_back({{"id", "t" + std::to_string(i)}});
  return library;
}

// The range is half open: 20 to 40 gives the twenty positions 20 to 39.
std::vector<std::size_t> positions(std::size_t from, std::size_t to) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < to; ++i) out.push_back(i);
  return out;
}

TEST_F(ToolSearch, CollectsAllPagesOnceAndServesLaterPagesFromTheCache) {
  ScriptedSocket socket(socket_path(), [](const Json& r) {
    return task_keys(r["offset"].get<std::uint64_t>(), r["limit"].get<std::uint64_t>(), 250);
  });
  const Json library = task_library(300);
  SnapshotIndex index(Json{{"taskLibrary", library}});
  auto first = semantic_tool_search(index, library, true, request("search_tasks", "semantic"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->total, 250u);
  EXPECT_EQ(first->positions, positions(0, 20));
  // The calls go out at offsets 0, 50, 100, 150 and 200; after the fifth, 200 + 50 reaches the
  // total of 250. The caller's limit of 20 shapes the returned page, not the calls.
  EXPECT_EQ(socket.calls(), 5);  // five pages of 50
  for (const Json& asked : socket.requests()) EXPECT_EQ(asked["limit"], 50);

  // Differs from the first request in offset alone, which is not part of the cache key, so it
  // finds the stored list.
  auto second = semantic_tool_search(index, library, true, request("search_tasks", "semantic", 20, 20));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->positions, positions(20, 40));
  EXPECT_EQ(socket.calls(), 5);
  // Past the end: an empty page, still from the cache.
  EXPECT_TRUE(semantic_tool_search(index, library, true, request("search_tasks", "semantic", 400))->positions.empty());
  EXPECT_EQ(socket.calls(), 5);
}

// Each reply breaks one rule of the answer format, and one bad reply rejects the whole search. A
// total of 251 is just over the cap, as the 250 of the test above is accepted.
TEST_F(ToolSearch, DeclinesWhatTheServiceCannotAnswer) {
  const Json library = task_library(10);
  const std::vector<std::pair<const char*, std::string>> replies = {
      {"too many hits", task_keys(0, 50, 251)},
      {"unavailable mode", R"({"unavailableMode":"semantic"})"
                           "\n"},
      {"unavailable", R"({"unavailable":true})"
                      "\n"},
      {"not JSON", "nope\n"},
      {"key not a text", R"({"keys":["task:t1",3],"total":2})"
                         "\n"},
      {"empty page before the total", R"({"keys":[],"total":3})"
                                      "\n"},
      {"negative total", R"({"keys":[],"total":-1})"
                         "\n"},
      {"keys not a list", R"({"keys":"task:t1","total":1})"
                          "\n"},
  };
  for (const auto& [what, reply] : replies) {
    ScriptedSocket socket(socket_path(), [&](const Json&) { return reply; });
    SnapshotIndex index(Json{{"taskLibrary", library}});
    EXPECT_FALSE(semantic_tool_search(index, library, true, request("search_tasks", "hybrid"))) << what;
    // Nothing was cached: the next call asks again.
    EXPECT_FALSE(semantic_tool_search(index, library, true, request("search_tasks", "hybrid"))) << what;
    EXPECT_EQ(socket.calls(), 2) << what;
  }
  // Keyword requests never reach the service.
  ScriptedSocket socket(socket_path(), [](const Json&) { return task_keys(0, 1, 1); });
  SnapshotIndex index(Json{{"taskLibrary", library}});
  EXPECT_FALSE(semantic_tool_search(index, library, true, request("search_tasks", "keyword")));
  EXPECT_EQ(socket.calls(), 0);
}

TEST_F(ToolSearch, MapsKeysToTheLibraryFilteredAndOnce) {
  const Json notes = Json::array({{{"id", "n1"}}, {{"id", "daily:2026-03-01"}}, {{"id", "n3"}}});
  ScriptedSocket socket(socket_path(), [](const Json&) {
    return std::string(R"({"keys":["task:n1","daily:2026-03-01","note:n1","note:zz","other:n3","note:n1"],"total":6})"
                       "\n");
  });
  SnapshotIndex index(Json{{"noteLibrary", notes}});
  auto page = semantic_tool_search(index, notes, false, request("search_notes", "semantic"));
  ASSERT_TRUE(page);
  // "task:n1" belongs to the other library, "note:zz" is not in this one, "other:n3" has no known
  // prefix and the second "note:n1" is a repeat. That leaves the daily note at 1, then n1 at 0, in
  // the order of the keys; the total counts these two, not the six reported.
  EXPECT_EQ(page->positions, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(page->total, 2u);

  const Json tasks = Json::array({{{"id", "a"}, {"projectId", "p"}},
                                  {{"id", "b"}, {"projectId", "p"}, {"status", "done"}},
                                  {{"id", "c"}},
                                  {{"id", "a"}, {"projectId", "p"}}});  // the later "a" wins
  // Takes the path over from the first socket, which is still alive but can no longer be reached
  // by name.
  ScriptedSocket task_socket(socket_path(), [](const Json&) {
    return std::string(R"({"keys":["task:a","task:b","task:c"],"total":3})"
                       "\n");
  });
  SnapshotIndex task_index(Json{{"taskLibrary", tasks}});
  Json filtered = request("search_tasks", "semantic");
  filtered["projectId"] = "p";
  filtered["includeCompleted"] = false;
  // "b" is dropped as done and "c" because it has no projectId, which leaves "a" at its later
  // position.
  EXPECT_EQ(semantic_tool_search(task_index, tasks, true, filtered)->positions, (std::vector<std::size_t>{3}));
}

TEST_F(ToolSearch, CachesAtMostSixtyFourRequests) {
  ScriptedSocket socket(socket_path(), [](const Json&) { return task_keys(0, 1, 1); });
  const Json library = task_library(2);
  SnapshotIndex index(Json{{"taskLibrary", library}});
  const auto distinct = [](int i) {
    Json r = request("search_tasks", "semantic");
    r["query"] = "q" + std::to_string(i);
    return r;
  };
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(semantic_tool_search(index, library, true, distinct(i))) << i;
  // The 65th distinct query is refused without a call because the cache is full, while query 3
  // below is still served from it. Hence 64 calls in all.
  EXPECT_FALSE(semantic_tool_search(index, library, true, distinct(64)));
  EXPECT_TRUE(semantic_tool_search(index, library, true, distinct(3)));
  EXPECT_EQ(socket.calls(), 64);
}

TEST_F(ToolSearch, SocketCallGivesNothingWithoutAnAnswer) {
  EXPECT_FALSE(search_socket_call(folder_ / "absent.sock", Json::object()));
  // Longer than sun_path can hold, so the call gives up before it opens a socket.
  EXPECT_FALSE(search_socket_call(fs::path("/tmp/" + std::string(200, 'x')), Json::object()));
  // A peer that reads the request and never answers: the read times out.
  ScriptedSocket silent(socket_path(), [](const Json&) {
    // Outlasts the three-second receive timeout of the client. The destructor then waits for the
    // rest of this sleep when it joins the thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    return std::string();
  });
  EXPECT_FALSE(search_socket_call(socket_path(), Json{{"tool", "search_tasks"}}));
}

}  // namespace
}  // namespace zarp::agent::mcp
