#include "zarp/agent/socket/run_search_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "index_fixture.h"
#include "zarp/agent/folders/run_folders.h"
#include "zarp/base/fs.h"
#include "zarp/search_index/agent_search.h"
#include "zarp/search_index/index_commands.h"
#include "zarp/testing/threads.h"

namespace zarp::agent::socket {
namespace {

namespace fs = std::filesystem;
using search_index::SearchItem;
using search_index::testing::IndexFixture;
using search_index::testing::note;
using search_index::testing::task;
using search_index::testing::wait_committed;

// A connected client of `path`, or -1. Every read waits at most 10 seconds
// (far beyond the server's own limit), so a server that never answers or
// never closes fails the test instead of hanging it.
int connect_to(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes; nothing when the read fails
// or times out.
std::optional<std::string> read_to_end(int fd) {
  std::string all;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0) return std::nullopt;
    if (got == 0) return all;
    all.append(chunk, static_cast<size_t>(got));
  }
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// One whole exchange as the tool server makes it: connect, write, half-close,
// read until the server closes. Nothing when connecting fails.
std::optional<std::string> ask(const fs::path& path, std::string_view request, bool half_close = true) {
  const int fd = connect_to(path);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> answer;
  if (send_all(fd, request)) {
    if (half_close) ::shutdown(fd, SHUT_WR);
    answer = read_to_end(fd);
  }
  ::close(fd);
  return answer;
}

size_t serving_threads() { return zarp::test_support::threads_named(std::string(kThreadName)); }

// Whether the serving thread shows up: it names itself once it runs, which
// may be a moment after the open returned.
bool serving_thread_started() {
  return zarp::test_support::eventually([] { return serving_threads() == 1; });
}

// Whether the serving thread has left the process's list (a joined thread
// may linger there a moment).
bool serving_thread_gone() {
  return zarp::test_support::eventually([] { return serving_threads() == 0; });
}

// A request line padded with a member of its own to exactly `size` bytes.
std::string padded_request(size_t size) {
  const std::string head = R"({"tool":"search_notes","query":"plan","pad":")";
  const std::string tail = R"("})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// "alice" has an open, complete index; the run folder is made as runs make
// theirs, in a private runtime folder.
class RunSearchSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index("alice", {task("plan", "quarterly plan", "", "open", "p1"), task("done", "plan retrospective", "", "done"),
                    note("n1", "meeting plan")});
    runtime_dir_ = f_.folder.path / "run";
    ASSERT_TRUE(create_private_dir(runtime_dir_).ok());
    auto folder = folders::run_folder_create(runtime_dir_, "r1");
    ASSERT_TRUE(folder.ok()) << folder.error();
    run_folder_ = *folder;
  }

  void index(const std::string& owner, const std::vector<SearchItem>& items) {
    std::map<std::string, std::string> fingerprints;
    for (const SearchItem& item : items) fingerprints[item.key] = item.fingerprint;
    ASSERT_TRUE(search_index::index_reconcile(*f_.registry, owner, fingerprints).ok());
    ASSERT_TRUE(search_index::index_update(*f_.registry, owner, items, {}).ok());
    ASSERT_TRUE(wait_committed(*search_index::find_open_index(*f_.registry, owner)));
  }

  std::unique_ptr<RunSearchSocket> open() {
    auto socket = run_search_socket_open(f_.registry.get(), run_folder_);
    EXPECT_NE(socket, nullptr);
    return socket;
  }

  std::string direct(const std::string& owner, const std::string& request) {
    auto found = search_index::search_index_tool_search(*f_.registry, owner, parse_json(request).value());
    return found ? dump_json(*found) : "(none)";
  }

  IndexFixture f_;
  fs::path runtime_dir_;
  fs::path run_folder_;
};

TEST_F(RunSearchSocketTest, AnswersTheIndexsSearchOneLinePerConnection) {
  auto socket = open();
  ASSERT_NE(socket, nullptr);
  EXPECT_EQ(socket->path(), run_folder_ / "search.sock");
  struct stat info {};
  ASSERT_EQ(::lstat(socket->path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_TRUE(serving_thread_started());

  struct Case {
    std::string request;  // as written by the client
    bool half_close;
    std::string answer;  // without the line feed
  };
  const std::vector<Case> cases = {
      {R"({"tool":"search_notes","query":"plan"})"
       "\n",
       false, R"({"keys":["note:n1"],"total":1})"},
      // Ended by the end of the stream instead of a line feed.
      {R"({"tool":"search_tasks","query":"plan","includeCompleted":false})", true,
       R"({"keys":["task:plan"],"total":1})"},
      // Only the first line is a request; what follows it is not answered.
      {R"({"tool":"search_notes","query":"meeting"})"
       "\n"
       R"({"tool":"search_tasks","query":"plan"})"
       "\n",
       true, R"({"keys":["note:n1"],"total":1})"},
      {R"({"tool":"search_tasks","query":"plan"})"
       "\n",
       true, direct("alice", R"({"tool":"search_tasks","query":"plan"})")},
      // Not JSON, and JSON the search cannot answer.
      {"plan\n", true, std::string(kUnavailableAnswer)},
      {"\n", true, std::string(kUnavailableAnswer)},
      {R"({"tool":"search_notes","query":"plan"} trailing)", true, std::string(kUnavailableAnswer)},
      {R"({"tool":"read_note","query":"plan"})", true, std::string(kUnavailableAnswer)},
      {R"(["search_notes","plan"])", true, std::string(kUnavailableAnswer)},
      {R"({"tool":"search_notes","query":7})", true, std::string(kUnavailableAnswer)},
  };
  for (const Case& c : cases) {
    auto answer = ask(socket->path(), c.request, c.half_close);
    ASSERT_TRUE(answer) << c.request;
    EXPECT_EQ(*answer, c.answer + "\n") << c.request;
  }
}

TEST_F(RunSearchSocketTest, RequestLinesAreBoundedAndStalledClientsDropped) {
  auto socket = open();
  ASSERT_NE(socket, nullptr);
  const std::string answered = R"({"keys":["note:n1"],"total":1})"
                               "\n";
  struct Case {
    std::string name;
    std::string request;
    bool half_close;
    std::string answer;  // empty: closed unanswered
  };
  const std::vector<Case> cases = {
      {"largest line, line feed", padded_request(kMaxRequestBytes) + "\n", false, answered},
      {"largest line, end of stream", padded_request(kMaxRequestBytes), true, answered},
      {"one byte over, line feed", padded_request(kMaxRequestBytes + 1) + "\n", true, ""},
      {"one byte over, end of stream", padded_request(kMaxRequestBytes + 1), true, ""},
      {"far over, never ended", std::string(4 * kMaxRequestBytes, ' '), false, ""},
      // Neither a line feed nor the end of the stream comes: dropped when
      // its time is up.
      {"unfinished line", R"({"tool":"search_notes",)", false, ""},
      {"nothing sent", "", false, ""},
  };
  for (const Case& c : cases) {
    auto answer = ask(socket->path(), c.request, c.half_close);
    // A peer closing on unread data may reset the connection instead.
    EXPECT_EQ(answer.value_or(""), c.answer) << c.name;
    // The next client is served all the same.
    EXPECT_EQ(ask(socket->path(), R"({"tool":"search_notes","query":"plan"})"), answered) << c.name;
  }
}

TEST_F(RunSearchSocketTest, KeepsTheOwnerOfItsStart) {
  auto socket = open();
  ASSERT_NE(socket, nullptr);
  // Another account is signed in and indexed during the run.
  index("bob", {note("b1", "plan of bob")});
  ASSERT_EQ(search_index::active_owner(*f_.registry), "bob");
  EXPECT_EQ(ask(socket->path(), R"({"tool":"search_notes","query":"plan"})"), R"({"keys":["note:n1"],"total":1})"
                                                                              "\n");
  // A run started now searches bob's index.
  socket.reset();
  auto later = open();
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(ask(later->path(), R"({"tool":"search_notes","query":"plan"})"), R"({"keys":["note:b1"],"total":1})"
                                                                             "\n");
}

TEST(RunSearchSocketOpen, NothingWithoutAnOpenIndexOrAUsableFolder) {
  IndexFixture f;
  const fs::path folder = f.folder.path / "run";
  ASSERT_TRUE(create_private_dir(folder).ok());

  // Search never set up, and set up with no account's index open.
  EXPECT_EQ(run_search_socket_open(nullptr, folder), nullptr);
  EXPECT_EQ(run_search_socket_open(f.registry.get(), folder), nullptr);
  EXPECT_FALSE(fs::exists(folder / "search.sock"));

  ASSERT_TRUE(search_index::index_reconcile(*f.registry, "alice", {}).ok());
  struct Case {
    std::string name;
    fs::path folder;
  };
  ASSERT_TRUE(create_private_dir(folder / "taken").ok());
  std::ofstream(folder / "taken" / "search.sock") << "someone's file";
  const std::vector<Case> cases = {
      {"missing folder", folder / "gone"},
      {"name already taken", folder / "taken"},
      {"path too long for a socket", folder / std::string(120, 'd')},
  };
  ASSERT_TRUE(create_private_dir(folder / std::string(120, 'd')).ok());
  for (const Case& c : cases) EXPECT_EQ(run_search_socket_open(f.registry.get(), c.folder), nullptr) << c.name;
  std::ifstream kept(folder / "taken" / "search.sock");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "someone's file");
  EXPECT_TRUE(serving_thread_gone());

  auto socket = run_search_socket_open(f.registry.get(), folder);
  EXPECT_NE(socket, nullptr);
}

TEST_F(RunSearchSocketTest, RefusesProcessesOfOtherUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  auto socket = open();
  ASSERT_NE(socket, nullptr);
  // Widened so that only the peer check stands between another user and the
  // index.
  for (const fs::path& folder : {f_.folder.path, runtime_dir_, run_folder_})
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0) << folder;
  ASSERT_EQ(::chmod(socket->path().c_str(), 0666), 0);

  const std::string request = R"({"tool":"search_notes","query":"plan"})"
                              "\n";
  // The child reports by its exit status: 0 closed unanswered, 1 answered,
  // 2 could not connect or write, 3 could not change user.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = connect_to(socket->path());
    if (fd < 0 || !send_all(fd, request)) ::_exit(2);
    char byte;
    ::_exit(::recv(fd, &byte, 1, 0) > 0 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // This user is still served.
  EXPECT_EQ(ask(socket->path(), request), R"({"keys":["note:n1"],"total":1})"
                                          "\n");
}

TEST_F(RunSearchSocketTest, StopRemovesTheSocketAndEndsTheThread) {
  auto socket = open();
  ASSERT_NE(socket, nullptr);
  const fs::path path = socket->path();
  ASSERT_TRUE(serving_thread_started());
  // A client in the middle of a request does not hold the stop up.
  const int stalled = connect_to(path);
  ASSERT_GE(stalled, 0);
  ASSERT_TRUE(send_all(stalled, R"({"tool":)"));

  socket.reset();
  EXPECT_TRUE(serving_thread_gone());
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(connect_to(path), -1);
  // Accepted or still waiting to be, it gets no answer.
  EXPECT_EQ(read_to_end(stalled).value_or(""), "");
  ::close(stalled);
}

}  // namespace
}  // namespace zarp::agent::socket
