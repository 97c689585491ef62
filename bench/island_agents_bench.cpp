// The agents hub on its three hot paths, each beside the bare work under it:
// - an envelope from a hook until the sessions' model holds the new session,
//   50 sessions writing at once, against a bare echo server on the same
//   socket path (the write until the echo is read back);
// - the tail of a 200 MiB Claude Code transcript against reading its last
//   1 MiB raw;
// - the reducer over 100,000 envelopes as the hook script writes them
//   (parse and reduce) against the JSON parse alone;
// - the agent services' routing of those events, against storing them alone;
// - the usage book's save of 35 days against a plain atomic write of the
//   same bytes;
// - Codex's rate limits out of a 200 MiB session file against reading its
//   last 512 KiB raw.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "agents/hub/agent_hub.h"
#include "agents/hub/agent_island_host.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/services/agent_services.h"
#include "agents/session/agent_bridge.h"
#include "agents/session/transcript_reader.h"
#include "agents/sessions/reducer.h"
#include "agents/transcripts/transcript_tail.h"
#include "agents/usage/agent_quota.h"
#include "agents/usage/usage_book.h"
#include "real_shaped_transcript.h"
#include "shared/ages.h"
#include "zarp/base/fs.h"
#include "zarp/base/json.h"

namespace {

using namespace zarp::native_island;
using zarp::Json;
using Clock = std::chrono::steady_clock;

// Also the size of the per-writer vectors and the arrival count that ends a round, so a writer's
// index, its session number and its timestamp slot are one and the same.
constexpr int kSessions = 50;
// With 50 sessions this gives 10,000 samples for a run.
constexpr int kRounds = 200;

// A host that does nothing and answers with constants, so the model and the services run their own
// code with no window, sound or focus lookup behind them. The answers must stay constant: a
// changing one would send later envelopes down another path and mix two costs in one figure.
class QuietIsland : public AgentIslandHost {
 public:
  // Compares the text of the key, not the pointer. These two flags read as on and any other key as
  // off.
  bool preferenceFlag(const char* key) const override {
    return std::string(key) == "enabled" || std::string(key) == "agentApprovals";
  }
  QString preferenceText(const char*) const override { return {}; }
  void setHiddenRules(const QString&, const QString&) override {}
  bool islandOpen() const override { return false; }
  int islandTab() const override { return 0; }
  bool agentsTabVisible() const override { return true; }
  void selectAgentsTab() override {}
  void autoOpenIsland() override {}
  void collapseIsland() override {}
  bool pointerInsideBody() const override { return false; }
  bool popUpsPaused() const override { return false; }
  bool screenSleepingOrLocked() const override { return false; }
  void sizeChanged() override {}
  void playAgentSound(const QString&, const QString&) override {}
  void sendToCore(const Json&) override {}
  void agentsChanged() override {}
  AgentFrontProbe frontProbe(const AgentSession&) const override { return {AgentFrontProbe::Kind::no, {}, 0}; }
  std::optional<bool> sessionInFront(const AgentFrontProbe&) const override { return false; }
  void jumpToSession(const AgentSession&) override {}
};

// One turn of six events, walked with a modulo: step 0 is the prompt, step 5 the stop, step 6 a
// prompt again. The callers write that 6 out, so a change of length here has to be made there too.
// The 200 rounds end on index 199 % 6 = 1, a session in the middle of a tool call.
const char* const kCycle[] = {"UserPromptSubmit", "PreToolUse", "PostToolUse", "PreToolUse", "PostToolUse", "Stop"};

// One line as the hook script writes it for Claude Code.
std::string envelopeLine(const std::string& session, const char* event, int step, const std::string& cwd) {
  // Fields common to the events come first, then those that belong to one kind. "SessionStart"
  // matches none of the tests below and so carries the common fields alone.
  Json payload = Json::object();
  payload["session_id"] = session;
  // No file stands behind this path, so the envelope costs no transcript read of real size.
  payload["transcript_path"] = "/nonexistent/" + session + ".jsonl";
  payload["cwd"] = cwd;
  payload["permission_mode"] = "default";
  payload["hook_event_name"] = event;
  if (std::strcmp(event, "UserPromptSubmit") == 0)
    payload["prompt"] = "Rename the parser's entry point and update every caller, then run the tests";
  // A substring test, so that PreToolUse and PostToolUse both get the tool's fields. The id joins
  // session and step: "session-3" at step 7 gives "toolu_session-3_7".
  if (std::strstr(event, "ToolUse")) {
    payload["tool_name"] = "Bash";
    payload["tool_input"] = {{"command", "grep -rn parse_entry src/ | head -50"}, {"description", "Find callers"}};
    payload["tool_use_id"] = "toolu_" + session + "_" + std::to_string(step);
  }
  // The 600 characters of output make this the longest line of the cycle.
  if (std::strcmp(event, "PostToolUse") == 0)
    payload["tool_response"] = {{"stdout", std::string(600, 'x')}, {"stderr", ""}, {"interrupted", false}};
  if (std::strcmp(event, "Stop") == 0) {
    payload["stop_hook_active"] = false;
    payload["last_assistant_message"] = "Renamed it in 14 files; the tests pass.";
  }
  // A list of pairs that each begin with a string becomes a JSON object. The payload is moved in
  // afterwards, which spares a copy of the tool output.
  Json envelope = {{"v", 2},       {"source", "claude"}, {"mode", "send"}, {"host", ""},     {"pid", 4242},
                   {"ppid", 4200}, {"term", "tmux"},     {"bundle", ""},   {"tty", "pts/3"}, {"iterm", ""}};
  envelope["payload"] = std::move(payload);
  // The line feed ends the message on the socket: readers here collect bytes until they see one,
  // so the JSON before it has to stay on a single line.
  return zarp::dump_json(envelope) + "\n";
}

// Connects to a Unix socket and hands the descriptor to the caller, who closes it. A refused
// connect is tried again without a deadline, so a writer may start before the server listens, but
// some server has to come up at that path or the call does not return.
int connectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and its last byte is left out of the copy, so the path stays
  // terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  while (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::this_thread::yield();
  return fd;
}

// A stream socket may take only part of a buffer, hence the loop from `done`. On an error it
// returns without a word, and the caller notices by the missing arrival or reply.
void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
    // end the whole benchmark.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Takes the values by copy because it sorts them. The index is p times the count, capped at the
// last element: of 10,000 samples p50 is element 5,000 and p99 element 9,900. Needs at least one
// value, since the cap is the size minus one.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// Publishes the spread of single samples as counters, because the time the library prints covers
// the whole batch and says nothing about one envelope.
void report(benchmark::State& state, const std::vector<double>& micros) {
  state.counters["p50_us"] = percentile(micros, 0.50);
  state.counters["p99_us"] = percentile(micros, 0.99);
  state.counters["samples"] = static_cast<double>(micros.size());
}

// 50 writers released together each round; `send` is one hook's write, and
// `roundDone` runs the main loop until that round has arrived.
template <typename Send, typename Wait>
std::vector<double> rounds(Send send, Wait roundDone) {
  // One place more than there are writers, for the main thread. It comes back to the barrier only
  // after `roundDone`, so no writer can start the next round while the timestamps of the last one
  // are still being read.
  std::barrier start(kSessions + 1);
  // Each writer sets only its own element, so no lock is needed; the main thread reads them once
  // the round's arrivals are counted.
  std::vector<Clock::time_point> sentAt(kSessions);
  std::vector<std::thread> writers;
  for (int i = 0; i < kSessions; ++i)
    writers.emplace_back([&, i] {
      for (int r = 0; r < kRounds; ++r) {
        start.arrive_and_wait();
        send(i, r, sentAt[static_cast<size_t>(i)]);
      }
    });
  std::vector<double> micros;
  for (int r = 0; r < kRounds; ++r) {
    // Lets the writers go and then collects at once: the main thread has to be free here, since in
    // the hub's case it is the one that handles the events.
    start.arrive_and_wait();
    roundDone(r, sentAt, micros);
  }
  // Both loops count to kRounds, so no writer is left waiting at the barrier when the join begins.
  for (std::thread& t : writers) t.join();
  return micros;
}

// QCoreApplication keeps references to argc and argv, so they are statics that live as long as it
// does. The first call creates the object and the calling thread becomes the one whose event loop
// runs the queued tasks.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "island_agents_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

// A writer thread connects, takes the time and sends its line; the hub hands the envelope to the
// main thread as a queued task; `onEvent` updates the model and takes the second time. The main
// thread pumps events in slices of up to 5 ms until all 50 have come, so a sample includes the
// waiting behind the other sessions of the same round.
void BM_EnvelopeToModel(benchmark::State& state) {
  app();
  QTemporaryDir home;
  const std::string cwd = home.filePath("work").toStdString();
  // The envelopes' folder is the root of a git repository, as far as the presence of `.git` tells.
  QDir().mkpath(QString::fromStdString(cwd) + "/.git");
  QuietIsland island;
  AgentSessionsModel model(home.path(), island, nullptr);
  // Whatever thread the hub calls this from, the task is queued to the application object and runs
  // inside processEvents. The model is therefore touched by the main thread alone and needs no
  // lock.
  AgentHub hub(home.path(), [](std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
  });
  std::vector<Clock::time_point> updatedAt(kSessions);
  std::atomic<int> arrived{0};
  // Set before `start`, so the first envelope already finds its handler. The time is taken after
  // the model has returned, which puts the model's whole update inside the sample.
  hub.onEvent = [&](const Json& envelope) {
    model.handleHookEvent(envelope);
    const std::string id = envelope["payload"].value("session_id", "");
    // "session-" has eight characters, so "session-17" leaves "17" and the time goes to slot 17,
    // the one where writer 17 keeps its send time.
    updatedAt[static_cast<size_t>(std::stoi(id.substr(8)))] = Clock::now();
    ++arrived;
  };
  hub.start();
  const std::string socket = hub.socketPath().toStdString();
  // All 10,000 lines are built before the loop, so composing JSON is not part of what is measured.
  std::vector<std::vector<std::string>> lines(kSessions);
  for (int i = 0; i < kSessions; ++i)
    for (int r = 0; r < kRounds; ++r)
      lines[static_cast<size_t>(i)].push_back(envelopeLine("session-" + std::to_string(i), kCycle[r % 6], r, cwd));
  for (auto _ : state) {
    const std::vector<double> micros = rounds(
        [&](int i, int r, Clock::time_point& sent) {
          const int fd = connectTo(socket);
          // Taken after the connection stands: connecting, and any retry in it, stays out of the
          // sample. The echo benchmark starts its clock at the same point, or the two could not be
          // compared.
          sent = Clock::now();
          writeAll(fd, lines[static_cast<size_t>(i)][static_cast<size_t>(r)]);
          ::close(fd);
        },
        [&](int, std::vector<Clock::time_point>& sentAt, std::vector<double>& out) {
          while (arrived.load() < kSessions) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
          // Reset while the writers still wait at the barrier. Later than that, and arrivals of
          // the next round could be wiped out and the wait would not end.
          arrived = 0;
          for (int i = 0; i < kSessions; ++i)
            out.push_back(std::chrono::duration<double, std::micro>(updatedAt[static_cast<size_t>(i)] -
                                                                    sentAt[static_cast<size_t>(i)])
                              .count());
        });
    report(state, micros);
  }
  // The ids repeat from round to round, so 10,000 envelopes have to leave exactly 50 sessions in
  // the model.
  if (model.agents().size() != kSessions) state.SkipWithError("the model lost sessions");
  hub.stop();
}
// One iteration is already 10,000 samples, so the library need not repeat it. Real time, because
// the work is spread over threads whose CPU time the main thread's clock would not show.
BENCHMARK(BM_EnvelopeToModel)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same writers against a server that reads each connection's line and
// writes it back: the socket's own cost.
void BM_BareEchoOnTheSameSocket(benchmark::State& state) {
  QTemporaryDir home;
  const std::string cwd = home.filePath("work").toStdString();
  // `bind` creates the socket's file but not the folder around it.
  QDir().mkpath(home.filePath(".zarp-island"));
  const std::string socket = home.filePath(".zarp-island/agents.sock").toStdString();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  // A backlog of 128 holds all 50 writers that connect in the same moment, so none has to wait for
  // `accept` in order to connect.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 128) != 0) {
    state.SkipWithError("cannot listen");
    return;
  }
  std::atomic<bool> stopping{false};
  // One thread serves the connections one after the other, so in a round of 50 the later ones wait
  // for the earlier, and that queueing is part of the baseline.
  std::thread server([&] {
    std::string buffer(1 << 16, '\0');
    while (!stopping) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string line;
      // A line may come in several pieces, so they are joined until the line feed shows up. If the
      // peer closes first, what has come is echoed, which for an empty connection is nothing.
      while (line.find('\n') == std::string::npos) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        line.append(buffer.data(), static_cast<size_t>(n));
      }
      writeAll(fd, line);
      ::close(fd);
    }
  });
  std::vector<std::vector<std::string>> lines(kSessions);
  for (int i = 0; i < kSessions; ++i)
    for (int r = 0; r < kRounds; ++r)
      lines[static_cast<size_t>(i)].push_back(envelopeLine("session-" + std::to_string(i), kCycle[r % 6], r, cwd));
  std::vector<Clock::time_point> echoedAt(kSessions);
  std::atomic<int> echoed{0};
  for (auto _ : state) {
    const std::vector<double> micros = rounds(
        [&](int i, int r, Clock::time_point& sent) {
          const std::string& line = lines[static_cast<size_t>(i)][static_cast<size_t>(r)];
          const int fd = connectTo(socket);
          sent = Clock::now();
          writeAll(fd, line);
          // The echo is as long as the line sent, so the reader knows from the start how many
          // bytes complete it.
          std::string back(line.size(), '\0');
          size_t got = 0;
          while (got < back.size()) {
            const ssize_t n = ::read(fd, back.data() + got, back.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
          }
          echoedAt[static_cast<size_t>(i)] = Clock::now();
          ::close(fd);
          // Last, after the time is stored: the atomic increment is what makes `echoedAt` visible
          // to the main thread, which reads the slots as soon as the count is full.
          ++echoed;
        },
        [&](int, std::vector<Clock::time_point>& sentAt, std::vector<double>& out) {
          while (echoed.load() < kSessions) std::this_thread::yield();
          echoed = 0;
          for (int i = 0; i < kSessions; ++i)
            out.push_back(std::chrono::duration<double, std::micro>(echoedAt[static_cast<size_t>(i)] -
                                                                    sentAt[static_cast<size_t>(i)])
                              .count());
        });
    report(state, micros);
  }
  // The flag goes up before the extra connection. That connection wakes `accept`, sends nothing
  // and closes, and the server then finds the flag set. The other way round it could be back in
  // `accept` before the flag was up, and the join would hang.
  stopping = true;
  ::close(connectTo(socket));
  server.join();
  ::close(listener);
}
BENCHMARK(BM_BareEchoOnTheSameSocket)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- a permission request through the island --------------------------------------

// One hook at a time: a "wait" envelope written on the socket, listed as a
// pending request in the sessions' model, allowed as the card's button does,
// and the reply read back by the hook; against one line echoed by a bare
// server on a socket of the same kind.
constexpr int kRequests = 2000;

// Up to the first line feed, read in blocks as the hub reads.
std::string readLine(int fd) {
  // Returns the line without its line feed and drops anything behind it: "ok\nrest" gives "ok". If
  // the peer closes before a line feed, whatever has come is the result, possibly nothing.
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    if (data.find('\n') != std::string::npos) break;
  }
  return data.substr(0, data.find('\n'));
}

// Requests go round eight sessions, n = 8 being "ask-0" again, so the model's list stays short
// over 2,000 requests. The number in the command keeps each request different from the one before.
std::string waitLine(int n) {
  Json payload{
      {"session_id", "ask-" + std::to_string(n % 8)},
      {"cwd", "/tmp"},
      {"hook_event_name", "PermissionRequest"},
      {"tool_name", "Bash"},
      {"tool_input", {{"command", "npm test -- --run " + std::to_string(n)}, {"description", "Run the tests"}}},
      {"permission_suggestions",
       Json::array({{{"type", "addRules"},
                     {"rules", Json::array({{{"toolName", "Bash"}, {"ruleContent", "npm test:*"}}})},
                     {"behavior", "allow"},
                     {"destination", "localSettings"}}})}};
  // The process id is that of the benchmark itself, so it names a process that is alive during the
  // run. Mode "wait" marks an envelope whose sender stays for an answer.
  Json envelope{
      {"v", 2}, {"source", "claude"}, {"mode", "wait"}, {"pid", static_cast<int>(::getpid())}, {"term", "tmux"}};
  envelope["payload"] = std::move(payload);
  return zarp::dump_json(envelope) + "\n";
}

// The hook runs on a thread of its own because it blocks on the reply, while the main thread has
// to pump the events that produce that reply. A sample runs from the write to the reply in hand
// and takes in both thread changes.
void BM_PermissionRequestToReply(benchmark::State& state) {
  app();
  QTemporaryDir home;
  QuietIsland island;
  AgentSessionsModel model(home.path(), island, nullptr);
  AgentHub hub(home.path(), [](std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
  });
  hub.onEvent = [&](const Json& envelope) { model.handleHookEvent(envelope); };
  // The channel is moved on to the model, which answers through it when the request is approved.
  // The hook sends its next request only after this one's reply, so the front of the list is the
  // request just added.
  hub.onRequest = [&](const Json& envelope, ReplyChannelPtr channel) {
    model.handleAgentRequest(envelope, std::move(channel));
    // The card's "Allow" as soon as it is listed.
    if (!model.requests().empty()) model.approveAgentRequest(model.requests().front(), false);
  };
  hub.start();
  const std::string socket = hub.socketPath().toStdString();
  std::vector<double> micros;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread hook([&] {
      for (int n = 0; n < kRequests; ++n) {
        const int fd = connectTo(socket);
        const std::string line = waitLine(n);
        const auto sent = Clock::now();
        writeAll(fd, line);
        ::shutdown(fd, SHUT_WR);
        // Blocks until the main thread has handled the request and answered. The write side is
        // already shut, but the other direction stays open for the reply.
        const std::string reply = readLine(fd);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        ::close(fd);
        // Any other answer would mean that a different path was timed, so the process ends rather
        // than report it.
        if (reply.find("\"allow\"") == std::string::npos) std::abort();
      }
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Only the hook's thread appends to `micros`; after the join the main thread may read it.
    hook.join();
    report(state, micros);
  }
  hub.stop();
}
BENCHMARK(BM_PermissionRequestToReply)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Client and server take turns, one connection at a time, as in the permission benchmark, and both
// send the same `waitLine`. What remains between the two figures is the hub, the model and the way
// through the event loop.
void BM_OneLineEchoOnTheSameKindOfSocket(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("echo.sock").toStdString();
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(server, 16);
  // Starts after `listen`, so the first connection waits in the backlog even if this thread is
  // slow to run.
  std::thread echo([&] {
    // Accepts exactly kRequests connections and ends, which lets the join return without a stop
    // flag. It holds for the one iteration registered below; a second would find no one accepting.
    for (int n = 0; n < kRequests; ++n) {
      const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
      // `readLine` took the line feed off; it goes back on so the reply has the same bytes as the
      // request.
      const std::string line = readLine(fd) + "\n";
      writeAll(fd, line);
      ::close(fd);
    }
  });
  std::vector<double> micros;
  for (auto _ : state) {
    for (int n = 0; n < kRequests; ++n) {
      const int fd = connectTo(path);
      const std::string line = waitLine(n);
      const auto sent = Clock::now();
      writeAll(fd, line);
      readLine(fd);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
      ::close(fd);
    }
    report(state, micros);
  }
  echo.join();
  ::close(server);
}
BENCHMARK(BM_OneLineEchoOnTheSameKindOfSocket)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the transcript tail ----------------------------------------------------------

struct Transcript {
  // Removes the file with the object. The object is a static of `transcript()`, so the file lasts
  // until the process ends.
  QTemporaryDir dir;
  QString path;
  // If the file cannot be opened, the path names a file that does not exist.
  Transcript() {
    path = dir.filePath("session.jsonl");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    const qint64 target = 200LL * 1024 * 1024;
    std::string chunk;
    int turn = 0;
    // Written in chunks of 200 turns, 400 lines, so the file passes the target by less than one
    // chunk and ends on a whole line. `turn` runs on across chunks, which keeps texts and tool ids
    // distinct.
    while (file.size() < target) {
      chunk.clear();
      for (int i = 0; i < 200; ++i, ++turn) {
        Json user = {{"type", "user"},
                     {"sessionId", "bench"},
                     {"timestamp", "2026-12-18T10:00:00.000Z"},
                     {"message",
                      {{"role", "user"}, {"content", "Turn " + std::to_string(turn) + ": " + std::string(400, 'u')}}}};
        Json reply = {{"type", "assistant"},
                      {"sessionId", "bench"},
                      {"timestamp", "2026-12-18T10:00:01.000Z"},
                      {"message",
                       {{"role", "assistant"},
                        {"model", "claude-sonnet-4-5"},
                        {"content", Json::array({{{"type", "text"}, {"text", std::string(600, 'a')}},
                                                 {{"type", "tool_use"},
                                                  {"id", "toolu_" + std::to_string(turn)},
                                                  {"name", "Bash"},
                                                  {"input", {{"command", "ls"}}}}})}}}};
        chunk += zarp::dump_json(user) + "\n" + zarp::dump_json(reply) + "\n";
      }
      file.write(chunk.data(), static_cast<qint64>(chunk.size()));
    }
  }
};

// Built at the first call and shared by the benchmarks that use it. They call it before their
// loops, so the 200 MiB are written outside the timing.
Transcript& transcript() {
  static Transcript t;
  return t;
}

void BM_TranscriptTail200MiB(benchmark::State& state) {
  const QString path = transcript().path;
  for (auto _ : state) {
    AgentTranscriptTail tail = readTranscriptTail(path);
    benchmark::DoNotOptimize(tail);
  }
  state.counters["file_MiB"] = static_cast<double>(QFileInfo(path).size()) / 1048576.0;
}
BENCHMARK(BM_TranscriptTail200MiB)->Unit(benchmark::kMicrosecond);

// The bare work under a tail reader: `open`, `pread` of the last bytes, `close`.
void readLastBytesRaw(benchmark::State& state, const std::string& path, std::size_t bytes) {
  // Allocated once, so an iteration has only the system calls and the kernel's copy.
  std::string buffer(bytes, '\0');
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Reads from the size minus the window: 200 MiB less 1 MiB starts at 199 MiB. The file has to
    // be at least as long as the window, since `pread` refuses a negative offset.
    ssize_t got = ::pread(fd, buffer.data(), buffer.size(), size - static_cast<off_t>(buffer.size()));
    benchmark::DoNotOptimize(got);
    ::close(fd);
  }
}

void BM_TranscriptLast1MiBRaw(benchmark::State& state) {
  // The reader's own constant, so the baseline follows if the window is changed.
  readLastBytesRaw(state, transcript().path.toStdString(), kTranscriptTailWindow);
}
BENCHMARK(BM_TranscriptLast1MiBRaw)->Unit(benchmark::kMicrosecond);

// --- the session view's transcript --------------------------------------------------

// 64 MiB of a Claude Code transcript whose only prompt is its first line:
// the tail (4 MiB) holds none, so the reader searches 60 MiB backwards.
struct LongTurn {
  QTemporaryDir dir;
  QString path;
  LongTurn() {
    path = dir.filePath("long.jsonl");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QByteArray::fromStdString(
        zarp::dump_json(Json{{"type", "user"}, {"message", {{"role", "user"}, {"content", "Port the parser"}}}}) +
        "\n"));
    // One line is repeated through the whole file. It holds no user record, so no line but the
    // first can end the backward search.
    const std::string reply =
        zarp::dump_json(Json{
            {"type", "assistant"},
            {"message",
             {{"role", "assistant"},
              {"content", Json::array({{{"type", "text"}, {"text", std::string(900, 'a')}},
                                       {{"type", "tool_use"}, {"name", "Bash"}, {"input", {{"command", "ls"}}}}})}}}}) +
        "\n";
    // Whole lines until just past 4 MiB, then 16 such chunks until the file is past 64 MiB. No
    // line is cut at a chunk's end.
    std::string chunk;
    while (chunk.size() < 4 * 1048576) chunk += reply;
    while (file.size() < 64LL * 1048576) file.write(chunk.data(), static_cast<qint64>(chunk.size()));
  }
};

LongTurn& longTurn() {
  static LongTurn t;
  return t;
}

// Each iteration reads through a path of its own, so the prompt cache is
// cold and the whole backward search runs.
void BM_SessionTranscript64MiBColdPromptSearch(benchmark::State& state) {
  const QString path = longTurn().path;
  static int n = 0;  // across repetitions too: a used name would be a warm cache
  for (auto _ : state) {
    // Making the link is preparation and stays out of the time.
    state.PauseTiming();
    // A hard link: the reader follows no symbolic one.
    const QString link = longTurn().dir.filePath(QString("link-%1.jsonl").arg(n++));
    ::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData());
    state.ResumeTiming();
    QList<AgentTranscriptItem> items = readTranscript(link, 120, false);
    benchmark::DoNotOptimize(items);
    // The tail holds assistant records only, so a first item with the user's role shows that the
    // search went all the way back to the first line.
    if (items.isEmpty() || items.first().role != AgentTranscriptItem::Role::user) state.SkipWithError("no prompt");
  }
}
// A fixed count keeps the number of links, and of paths the cache has to remember, small.
BENCHMARK(BM_SessionTranscript64MiBColdPromptSearch)->Iterations(20)->Unit(benchmark::kMillisecond);

// The same file again: the cache knows where the prompt is.
void BM_SessionTranscript64MiBCached(benchmark::State& state) {
  const QString path = longTurn().path;
  // Fills the cache before the clock starts, so that the first iteration is as warm as the rest.
  readTranscript(path, 120, false);
  for (auto _ : state) {
    QList<AgentTranscriptItem> items = readTranscript(path, 120, false);
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_SessionTranscript64MiBCached)->Unit(benchmark::kMillisecond);

// A whole file read raw in 4 MiB windows, once an iteration: the anchor of
// the transcript reads.
void readRawInWindows(benchmark::State& state, const std::string& path) {
  std::string buffer(kTranscriptTail, '\0');
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Steps forward by whole windows, and the last read is short where the size is no multiple. A
    // file a little over 64 MiB takes 17 reads.
    for (off_t at = 0; at < size; at += static_cast<off_t>(buffer.size()))
      benchmark::DoNotOptimize(::pread(fd, buffer.data(), buffer.size(), at));
    ::close(fd);
  }
}

// The bytes the cold read looks at, read raw.
void BM_SessionTranscript64MiBRaw(benchmark::State& state) { readRawInWindows(state, longTurn().path.toStdString()); }
BENCHMARK(BM_SessionTranscript64MiBRaw)->Unit(benchmark::kMillisecond);

// Real-shaped Claude Code turns (tests/agents/real_shaped_transcript.h):
// the prompt, then tool calls whose results are "type":"user" records,
// many of them long, so the backward search passes over thousands of user
// records, as in a real file. The first read (a cold prompt cache, a path
// of its own per iteration) against reading the same bytes raw.
struct RealShapedTurn {
  QTemporaryDir dir;
  QString path;
  explicit RealShapedTurn(qint64 bytes) {
    path = dir.filePath("turn.jsonl");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
      file.write(zarp::native_island::testing::realShapedAligned(bytes, 2 * kTranscriptTail, 5));
  }
};

RealShapedTurn& realShapedTurn(int mebibytes) {
  // Both files are made on the first call, whichever is asked for. 10LL << 20 is 10,485,760 bytes.
  // Any size other than 10 gets the 64 MiB file, so a new Arg needs a file here as well.
  static RealShapedTurn ten(10LL << 20), sixtyFour(64LL << 20);
  return mebibytes == 10 ? ten : sixtyFour;
}

void BM_TranscriptFirstReadRealShaped(benchmark::State& state) {
  RealShapedTurn& turn = realShapedTurn(static_cast<int>(state.range(0)));
  // Counted across runs: with repetitions a name used again would name an
  // existing link, whose prompt is already remembered.
  static int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString link = turn.dir.filePath(QString("first-%1.jsonl").arg(n++));
    ::link(QFile::encodeName(turn.path).constData(), QFile::encodeName(link).constData());
    state.ResumeTiming();
    QList<AgentTranscriptItem> items = readTranscript(link, 120, false);
    benchmark::DoNotOptimize(items);
    if (items.isEmpty() || items.first().role != AgentTranscriptItem::Role::user) state.SkipWithError("no prompt");
  }
  // The size of the whole file per iteration, which the library prints as throughput.
  state.SetBytesProcessed(state.iterations() * QFileInfo(turn.path).size());
}
BENCHMARK(BM_TranscriptFirstReadRealShaped)->ArgName("MiB")->Arg(10)->Arg(64)->Unit(benchmark::kMillisecond);

// The anchor: the whole file read raw.
void BM_TranscriptRealShapedRaw(benchmark::State& state) {
  readRawInWindows(state, realShapedTurn(static_cast<int>(state.range(0))).path.toStdString());
}
BENCHMARK(BM_TranscriptRealShapedRaw)->ArgName("MiB")->Arg(10)->Arg(64)->Unit(benchmark::kMillisecond);

// "read" of the session bridge: with the caller's stamp unchanged, and with
// a stamp that changed (the transcript cache misses and the file is read).
void BM_BridgeRead(benchmark::State& state) {
  const bool changed = state.range(0) == 1;
  QTemporaryDir dir;
  const QString path = dir.filePath("t.jsonl");
  {
    // The block closes the file before the first read. Until then part of the text could still sit
    // in QFile's buffer and be missing on disk.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < 400; ++i)
      file.write(QByteArray::fromStdString(
          zarp::dump_json(Json{{"type", "assistant"}, {"message", {{"content", std::string(1200, 'a')}}}}) + "\n"));
  }
  AgentSession session;
  session.id = "bench";
  session.source = "claude";
  session.transcript = path;
  // Gives the same session for any id, so finding it costs next to nothing.
  const AgentSessionLookup lookup = [&](const QString&) { return std::optional<AgentSession>(session); };
  InputRouteTools tools;
  // Supplies the current stamp for the unchanged case and leaves the caches filled for it.
  const Json first = islandAgentSession(Json{{"session", "bench"}, {"command", "read"}}, lookup, tools);
  const Json request{{"session", "bench"}, {"command", "read"}, {"stamp", changed ? "other" : first["stamp"]}};
  for (auto _ : state) {
    // Within the timing, so its cost counts too. Without it only the first iteration would have to
    // read the file, and the rest would be answered from the cache.
    if (changed) resetAgentBridgeCaches();
    Json reply = islandAgentSession(request, lookup, tools);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_BridgeRead)->ArgName("stamp_changed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// --- the reducer ---------------------------------------------------------------------

constexpr int kRecorded = 100000;

// 100 sessions walking their turns, interleaved as they arrive; their
// folders inside git repositories (`inRepositories`) or in plain folders.
std::vector<std::string> recordEnvelopes(bool inRepositories) {
  // Shared by both calls, which differ in their subfolder, and kept until the process ends, so the
  // folders named in the envelopes still exist when the reducer runs.
  static QTemporaryDir work;
  const QString base = work.filePath(inRepositories ? "repos" : "plain");
  std::vector<std::string> out;
  out.reserve(kRecorded);
  for (int n = 0; n < kRecorded; ++n) {
    // The sessions take turns: n = 250 is session 50 at step 2. That makes 1,000 steps for each of
    // the 100 sessions.
    const int session = n % 100, step = n / 100;
    // Ten sessions share a project: 3, 13 and so on up to 93 are all in "project3".
    const QString folder = base + "/project" + QString::number(session % 10) + "/src";
    if (step == 0) {
      QDir().mkpath(folder);
      if (inRepositories) QDir().mkpath(base + "/project" + QString::number(session % 10) + "/.git");
    }
    // Step 0 opens the session and the cycle starts one later, so steps 1 and 7 are both prompts.
    const char* event = step == 0 ? "SessionStart" : kCycle[(step - 1) % 6];
    out.push_back(envelopeLine("session-" + std::to_string(session), event, step, folder.toStdString()));
  }
  return out;
}

// Both sets are built at the first call, whichever is asked for, so neither falls into a later
// benchmark's loop. The reference stays valid until the process ends.
const std::vector<std::string>& recorded(bool inRepositories = true) {
  static const std::vector<std::string> repos = recordEnvelopes(true);
  static const std::vector<std::string> plain = recordEnvelopes(false);
  return inRepositories ? repos : plain;
}

void BM_JsonParseAlone(benchmark::State& state) {
  const auto& lines = recorded();
  for (auto _ : state)
    for (const std::string& line : lines) {
      auto parsed = zarp::parse_json(line);
      benchmark::DoNotOptimize(parsed);
    }
  state.SetItemsProcessed(state.iterations() * kRecorded);
}
BENCHMARK(BM_JsonParseAlone)->Unit(benchmark::kMillisecond);

void BM_ParseAndReduce(benchmark::State& state) {
  const auto& lines = recorded(state.range(0) == 1);
  // One time for all the events, so reading the clock is not part of the cost.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (auto _ : state) {
    // Empty at each iteration, so the sessions are always built up from their first event.
    std::map<std::string, AgentSession> sessions;
    for (const std::string& line : lines) {
      auto parsed = zarp::parse_json(line);
      const std::string id = (*parsed)["payload"].value("session_id", "");
      auto found = sessions.find(id);
      // Empty for a session's first event, otherwise a copy of the stored state. The reducer gets
      // the state from before and returns the next one; it is this loop that stores it.
      std::optional<AgentSession> prior;
      if (found != sessions.end()) prior = found->second;
      // No result means that the event changes nothing, and the stored session stays as it is.
      if (auto next = reduceHookEvent(*parsed, prior, now)) sessions[id] = std::move(*next);
    }
    benchmark::DoNotOptimize(sessions);
  }
  state.SetItemsProcessed(state.iterations() * kRecorded);
}
// 1: the sessions' folders are in git repositories; 0: they are not.
BENCHMARK(BM_ParseAndReduce)->ArgName("in_repositories")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// --- the agent services ----------------------------------------------------------------

// The same 100,000 envelopes applied and stored in the sessions' model,
// without and with the services' routing (work spans, the book, the
// calendar log); their difference is what routeHookEvent costs.
void BM_StoreAndRoute(benchmark::State& state) {
  const bool route = state.range(0) == 1;
  const auto& lines = recorded();
  QTemporaryDir home;
  QuietIsland island;
  for (auto _ : state) {
    // New at each iteration, so that the book and the sessions of one pass do not make the next
    // one longer.
    AgentSessionsModel sessions(home.path(), island, nullptr);
    AgentServices services(home.path(), island, &sessions);
    services.preview = true;  // no save timer, no requests: the routing's own work
    if (route)
      sessions.routeHookEvent = [&](const QString& event, const std::optional<AgentSession>& before,
                                    const AgentSession& after) { services.routeHookEvent(event, before, after); };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const std::string& line : lines) {
      auto parsed = zarp::parse_json(line);
      const QString id = QString::fromStdString((*parsed)["payload"].value("session_id", ""));
      const auto found = sessions.agents().find(id);
      // Copied out before the map is replaced below, because the routing still needs the state
      // from before the event.
      std::optional<AgentSession> prior;
      if (found != sessions.agents().end()) prior = found->second;
      if (auto next = reduceHookEvent(*parsed, prior, now)) {
        // The map is copied and set whole for each event. Both variants pay for this, so it drops
        // out of their difference.
        AgentSessionMap map = sessions.agents();
        map[id] = *next;
        sessions.setAgents(std::move(map));
        // Empty when the benchmark runs with route = 0, so that variant stops at storing.
        if (sessions.routeHookEvent)
          sessions.routeHookEvent(QString::fromStdString((*parsed)["payload"].value("hook_event_name", "")), prior,
                                  *next);
      }
    }
    benchmark::DoNotOptimize(services.book());
  }
  state.SetItemsProcessed(state.iterations() * kRecorded);
}
BENCHMARK(BM_StoreAndRoute)->ArgName("route")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A full usage book: 35 days of 40 sessions each with their entries.
AgentUsageBook fullBook() {
  AgentUsageBook book;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Counts back from today, one key per day: 35 days of 40 sessions make 1,400 entries.
  for (int d = 0; d < kBookDays; ++d) {
    AgentDayStats& day = book.days[dayKey(now.addDays(-d))];
    QMap<QString, AgentDayEntry> entries;
    for (int s = 0; s < 40; ++s) {
      const QString id = QString("session-%1-%2").arg(d).arg(s);
      day.sessions << id;
      entries.insert(id, AgentDayEntry{"zarp-calendar · Rename the parser's entry point", 600.5 + s, now,
                                       QString(300, 'm'), QString("task-%1").arg(s)});
    }
    day.entries = entries;
    day.cost = 12.5;
    day.seconds = 24000;
  }
  // 400 ids of another form than the days use ("session-7" against "session-7-3"), with costs from
  // 0 to 3.99.
  for (int s = 0; s < 400; ++s) book.lastCost.append({QString("session-%1").arg(s), s * 0.01});
  return book;
}

void BM_UsageBookSave(benchmark::State& state) {
  QTemporaryDir home;
  const AgentUsageBook book = fullBook();
  const QString file = usageBookPath(home.path());
  for (auto _ : state) {
    // Pruning changes the book, so each iteration starts from an untouched copy. Copy, pruning and
    // serialising are all in the time, beside the write.
    AgentUsageBook copy = book;
    pruneUsageBook(copy, QDateTime::currentDateTimeUtc());
    saveUsageBook(copy, file);
  }
  state.counters["bytes"] = static_cast<double>(QFileInfo(file).size());
}
BENCHMARK(BM_UsageBookSave)->Unit(benchmark::kMicrosecond);

void BM_PlainAtomicWriteOfTheBook(benchmark::State& state) {
  QTemporaryDir home;
  // Serialised before the loop, so only the atomic write is timed.
  const std::string bytes = zarp::dump_json(usageBookJson(fullBook()));
  const std::filesystem::path file = (home.path() + "/plain.json").toStdString();
  for (auto _ : state) benchmark::DoNotOptimize(zarp::write_file_atomic(file, bytes));
}
BENCHMARK(BM_PlainAtomicWriteOfTheBook)->Unit(benchmark::kMicrosecond);

// A 200 MiB Codex session file whose rate limits come with each turn.
struct CodexSession {
  QTemporaryDir dir;
  // Uses `dir`, which therefore has to be declared before it.
  QString path = dir.filePath("rollout.jsonl");
  CodexSession() {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    const std::string limits =
        R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":12.5,"window_minutes":300,"resets_in_seconds":3600},"secondary":{"used_percent":40,"window_minutes":10080,"resets_at":1767225600}}}})";
    const std::string message =
        R"({"type":"response_item","payload":{"type":"message","content":[{"type":"output_text","text":")" +
        std::string(1200, 'a') + R"("}]}})";
    std::string chunk;
    // A limits record goes before every twentieth message, ten in a chunk. At about 1,300 bytes a
    // message they lie some 26 KB apart, so the last 512 KiB hold around twenty of them and the
    // reader need not look further back.
    for (int i = 0; i < 200; ++i) chunk += message + "\n" + (i % 20 == 0 ? limits + "\n" : std::string());
    while (file.size() < 200LL * 1024 * 1024) file.write(chunk.data(), static_cast<qint64>(chunk.size()));
  }
};

CodexSession& codexSession() {
  static CodexSession s;
  return s;
}

void BM_CodexRateLimits200MiB(benchmark::State& state) {
  const QString path = codexSession().path;
  for (auto _ : state) {
    auto limits = readCodexRateLimits(path);
    benchmark::DoNotOptimize(limits);
  }
  state.counters["file_MiB"] = static_cast<double>(QFileInfo(path).size()) / 1048576.0;
}
BENCHMARK(BM_CodexRateLimits200MiB)->Unit(benchmark::kMicrosecond);

void BM_CodexLast512KiBRaw(benchmark::State& state) {
  // The reader's own window again, so both sides look at the same stretch of the file.
  readLastBytesRaw(state, codexSession().path.toStdString(), kCodexTailBytes);
}
BENCHMARK(BM_CodexLast512KiBRaw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Before anything else, so the application object belongs to the main thread, where the
  // benchmarks pump its events.
  app();
  // Takes the flags it knows out of argv; what is left over is reported by the next call and ends
  // the run with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
