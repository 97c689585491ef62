// The search socket of one agent run. The run's tool server (a child of the
// agent program, started from the application's own executable) has no index
// of its own: it connects to "search.sock" in the run folder, writes one JSON
// request line and reads one JSON answer line, which a thread of the run
// answers from the full-text index of the account that was open when the run
// started. The socket lives exactly as long as the run.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

#include "zarp/search_index/registry.h"

namespace zarp::agent::socket {

inline constexpr const char* kSocketFileName = "search.sock";
// The serving thread's name (the system keeps its first 15 bytes).
inline constexpr std::string_view kThreadName = "agent-search-socket";
// The longest request line, its line feed not counted; a longer one is
// dropped unanswered.
inline constexpr size_t kMaxRequestBytes = 65536;
// The answer to a request that is not JSON or that the search cannot answer.
inline constexpr std::string_view kUnavailableAnswer = R"({"unavailable":true})";

// Held by the run. Dropping it stops the serving thread (within about 100 ms),
// waits for it and removes the socket file; a failure to remove is ignored.
class RunSearchSocket {
 public:
  RunSearchSocket(std::filesystem::path path, std::shared_ptr<std::atomic<bool>> stop, std::thread thread)
      : path_(std::move(path)), stop_(std::move(stop)), thread_(std::move(thread)) {}
  ~RunSearchSocket();
  RunSearchSocket(const RunSearchSocket&) = delete;
  RunSearchSocket& operator=(const RunSearchSocket&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

// Opens `run_folder`/search.sock (mode 0600) and starts the serving thread.
// `search` is the process's search registry, null when search was never set
// up. Nothing (the run goes on without a socket) when there is no registry,
// no account's index is open, or the socket cannot be made. The owner read
// now stays the socket's owner: a later sign-in to another account does not
// redirect the run's searches.
//
// Only processes of this user are answered (the peer's credentials are
// checked on every connection); each connection carries one request line,
// read within 2 seconds, and gets at most one answer line: the index's
// answer to the agents' search tool, or kUnavailableAnswer.
std::unique_ptr<RunSearchSocket> run_search_socket_open(search_index::SearchIndexRegistry* search,
                                                        const std::filesystem::path& run_folder);

}  // namespace zarp::agent::socket
