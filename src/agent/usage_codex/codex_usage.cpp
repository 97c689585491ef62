/*
 * Asks the Codex app server for the account's rate limits and turns the answer into a RateLimits
 * record. codex_rate_limits finds the program and the sign-in's fingerprint, then hands usage_gate
 * a key made from that fingerprint and a function that does the fetch. The fetch starts the
 * server, and exchange speaks JSON-RPC with it, one message a line: initialize, then the notice
 * and the request, then the answer. The fingerprint is compared again before the fetch, after it
 * and after the gate, so an answer is dropped if the sign-in is found changed.
 */
#include "zarp/agent/usage/codex_usage.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/detect/path_runner.h"
#include "zarp/agent/process/agent_program_start.h"
#include "zarp/agent/process/command_runner.h"
#include "zarp/agent/usage/codex_scope.h"
#include "zarp/base/child_process.h"

// POSIX leaves this declaration to the program. It stands outside the namespace because it names
// the C library's own variable.
extern char** environ;

namespace zarp::agent::usage {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kIdleSleep = std::chrono::milliseconds(5);

// How the exchange ended, before the gate's verdict.
enum class Exchange { answered, no_limits, failed };

// The app server's environment: this process's, with PATH the login shell's
// search path and CODEX_HOME the canonical home.
std::vector<std::string> app_server_environment(const std::string& search_path, const fs::path& home) {
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    // The equals sign is part of the match, so a name that merely begins with PATH is kept. The
    // old entries are dropped because with two of one name it is not settled which one the child
    // would see.
    if (text.starts_with("PATH=") || text.starts_with("CODEX_HOME=")) continue;
    env.emplace_back(text);
  }
  env.push_back("PATH=" + search_path);
  env.push_back("CODEX_HOME=" + home.string());
  return env;
}

// Writes `bytes` to the app server's input within the run's 512-byte budget.
// SIGPIPE stays blocked on this thread meanwhile: a server that died must be
// a failed reading, not the end of this process.
class StdinWriter {
 public:
  explicit StdinWriter(int fd) : fd_(fd) {}

  bool write(std::string_view bytes) {
    // Counts the bytes of earlier calls too and refuses the whole message before a byte of it is
    // sent, so the server does not get a cut-off line.
    if (written_ + bytes.size() > kCodexStdinLimit) return false;
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    bool ok = true;
    while (ok && !bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 50);
      } else if (!(n < 0 && errno == EINTR)) {
        ok = false;
      }
    }
    if (!ok && errno == EPIPE) {
      // The failed write left a SIGPIPE pending on this thread. It must be taken before the old
      // mask returns, or it would be delivered at that moment. The zero timeout means no waiting
      // if there is none, for instance because the process ignores the signal.
      const timespec zero{0, 0};
      sigtimedwait(&pipe_set, nullptr, &zero);  // the pending SIGPIPE of this write
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
  }

 private:
  int fd_;
  std::size_t written_ = 0;
};

bool has_member(const Json& object, const char* name) { return object.find(name) != object.end(); }

// The type is checked before the value is read, so an id sent as the string "1" is simply no
// match.
bool id_is(const Json& message, std::int64_t id) {
  auto found = message.find("id");
  return found != message.end() && found->is_number_integer() && found->get<std::int64_t>() == id;
}

// Sent in one write once the server has answered initialize. The two lines take 41 + 74 = 115
// bytes of the writer's budget.
constexpr std::string_view kInitializedAndRequest =
    "{\"jsonrpc\":\"2.0\",\"method\":\"initialized\"}\n"
    "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"account/rateLimits/read\",\"params\":null}\n";

// The exchange with a started app server, as the JSON-RPC lines arrive.
Exchange exchange(ChildProcess& child, const std::function<std::int64_t()>& now, std::optional<RateLimits>& record) {
  const Clock::time_point start = Clock::now();
  StdinWriter input(child.input_fd());
  if (!input.write(codex_initialize_line())) return Exchange::failed;
  PipeBuffer out{child.output_fd()}, err{child.error_fd()};
  // `total` is passed along for both pipes, so output and errors count against one limit.
  // `consumed` is where the first line not yet handled starts in out.bytes.
  std::size_t total = 0, consumed = 0;
  bool initialised = false;
  std::optional<Clock::time_point> drain_until;
  for (;;) {
    // Covers the whole exchange from the first write and is checked once a round, so a server that
    // keeps sending notifications cannot hold it open.
    if (Clock::now() - start > std::chrono::seconds(kCodexExchangeSeconds)) return Exchange::failed;
    bool read_any = false;
    for (PipeBuffer* pipe : {&out, &err}) {
      auto read = pipe_read_bounded(*pipe, total, kCommandOutputLimit);
      if (std::holds_alternative<RunFailure>(read)) return Exchange::failed;
      read_any = std::get<bool>(read) || read_any;
    }
    err.bytes.clear();  // read only to keep the pipe flowing
    // Only complete lines are parsed; the start of a line stays in the buffer until its line feed
    // arrives in a later round.
    for (std::size_t end; (end = out.bytes.find('\n', consumed)) != std::string::npos; consumed = end + 1) {
      Result<Json> message =
          parse_json(std::string_view(out.bytes).substr(consumed, end - consumed), DuplicateKeys::keep_last);
      if (!message.ok() || !message->is_object()) return Exchange::failed;
      const Json& m = *message;
      if (!has_member(m, "id") && m.contains("method") && m["method"].is_string()) continue;  // a notification
      // Counts once: a second reply with id 1 falls through to the failure below, as do an error
      // reply and a request from the server, which has an id but no result.
      if (!initialised && id_is(m, 1) && !has_member(m, "error") && m.contains("result") && m["result"].is_object()) {
        if (!input.write(kInitializedAndRequest)) return Exchange::failed;
        initialised = true;
        continue;
      }
      if (initialised && id_is(m, 2) && !has_member(m, "error") && has_member(m, "result")) {
        const Json& result = m["result"];
        record = codex_rate_limits_parse(result, now());
        if (record) return Exchange::answered;
        // An explicit null means that the account has no limits to report. A missing member or
        // windows that cannot be used mean a failed reading.
        if (result.is_object() && has_member(result, "rateLimits") && result["rateLimits"].is_null())
          return Exchange::no_limits;
        return Exchange::failed;
      }
      return Exchange::failed;
    }
    // The server has ended, but its last lines may still be in the pipes, so reading goes on until
    // both are at their end or the drain time is over.
    if (drain_until) {
      if (Clock::now() >= *drain_until || (out.at_end && err.at_end)) return Exchange::failed;  // ended unanswered
    } else {
      Result<bool> ended = child.has_ended();
      if (!ended.ok()) return Exchange::failed;
      if (*ended) drain_until = Clock::now() + std::chrono::milliseconds(kDrainMilliseconds);
    }
    // Sleeps only if neither pipe had anything, so a long answer is read without pauses.
    if (!read_any) std::this_thread::sleep_for(kIdleSleep);
  }
}

}  // namespace

// exchange waits for a reply with this id 1, and the line feed ends the message.
std::string codex_initialize_line() {
  Json line = Json::object();
  line["jsonrpc"] = "2.0";
  line["id"] = 1;
  line["method"] = "initialize";
  line["params"] = {
      {"clientInfo", {{"name", "zarp_calendar"}, {"title", "Zarp Calendar"}, {"version", program_version()}}}};
  return dump_json(line) + "\n";
}

// A window needs a length and a used share. If either is missing or of the wrong type the result
// is empty, which callers treat as no such window.
std::optional<LimitWindow> codex_window_parse(const Json& rate_limits, std::string_view member) {
  auto found = rate_limits.find(std::string(member));
  if (found == rate_limits.end() || !found->is_object()) return std::nullopt;
  const Json& window = *found;
  auto minutes = window.find("windowDurationMins");
  auto used = window.find("usedPercent");
  // Takes whole numbers from zero up: 300 passes, -300 and 300.5 do not.
  if (minutes == window.end() || !minutes->is_number_unsigned()) return std::nullopt;
  // Checked before the cast below, since a larger value would turn negative as a signed number.
  if (minutes->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  if (used == window.end() || !used->is_number()) return std::nullopt;
  LimitWindow result{static_cast<std::int64_t>(minutes->get<std::uint64_t>()), used->get<double>(), std::nullopt};
  // The reset time is optional: if it is missing or unusable, resets_at stays empty and the window
  // still counts.
  if (auto resets = window.find("resetsAt");
      resets != window.end() && resets->is_number_unsigned() &&
      resets->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    result.resets_at = static_cast<std::int64_t>(resets->get<std::uint64_t>());
  return result;
}

std::optional<RateLimits> codex_rate_limits_parse(const Json& result, std::int64_t now) {
  if (!result.is_object()) return std::nullopt;
  auto limits = result.find("rateLimits");
  if (limits == result.end() || !limits->is_object()) return std::nullopt;
  RateLimits record{{}, std::nullopt, now};
  // One usable window is enough; the other may be absent.
  for (const char* member : {"primary", "secondary"})
    if (auto window = codex_window_parse(*limits, member)) record.windows.push_back(*window);
  if (record.windows.empty()) return std::nullopt;
  // Shortest window first, whatever the server called it: a primary of 10080 minutes and a
  // secondary of 300 come out as 300, 10080. Being stable, the sort leaves primary first when both
  // are equally long.
  std::stable_sort(record.windows.begin(), record.windows.end(),
                   [](const LimitWindow& a, const LimitWindow& b) { return a.window_minutes < b.window_minutes; });
  if (auto plan = limits->find("planType"); plan != limits->end() && plan->is_string())
    record.plan = plan->get<std::string>();
  return record;
}

std::optional<RateLimits> codex_rate_limits(const UsageContext& context) {
  const AgentDef* def = agent_def_find("codex");
  if (!def) return std::nullopt;
  const std::string search_path = context.search_path();
  std::optional<std::string> located = agent_program_locate(*def, search_path, bounded_runner_for(search_path));
  if (!located) return std::nullopt;
  std::error_code error;
  // Links are resolved once, so the fingerprint and the start below use the same file.
  const fs::path program = fs::canonical(*located, error);
  if (error) return std::nullopt;
  std::optional<fs::path> home = codex_home(context);
  if (!home) return std::nullopt;
  std::optional<std::string> fingerprint = codex_auth_fingerprint(context, *home, program);
  if (!fingerprint) return std::nullopt;
  // If the fingerprint can no longer be made, the empty result differs from the one held here, so
  // that counts as a changed sign-in too.
  auto same_sign_in = [&] { return codex_auth_fingerprint(context, *home, program) == fingerprint; };

  std::optional<RateLimits> answer =
      usage_gate(context, usage_cache_key(kCodexKeyPrefix, *fingerprint), kCodexInterval, [&]() -> FetchOutcome {
        // The key was made from the earlier fingerprint, so a fetch for another sign-in must not
        // be filed under it.
        if (!same_sign_in()) return {FetchKind::failed, std::nullopt};
        ChildSpec spec;
        spec.program = program;
        spec.args = {"app-server"};
        spec.environment = app_server_environment(search_path, *home);
        spec.working_dir = *home;
        // In a group of its own, the server can be ended below together with processes it started
        // in that group, without touching this one.
        spec.own_group = true;
        Result<ChildProcess> child = agent_program_start(spec);
        if (!child.ok()) return {FetchKind::failed, std::nullopt};
        std::optional<RateLimits> record;
        Exchange ended = exchange(*child, context.now, record);
        (void)process_group_kill(*child);
        // Even a good answer is dropped here, because it may belong to the sign-in that came
        // after.
        if (!same_sign_in()) return {FetchKind::failed, std::nullopt};
        switch (ended) {
          case Exchange::answered: return {FetchKind::ok, std::move(record)};
          case Exchange::no_limits: return {FetchKind::no_limits, std::nullopt};
          case Exchange::failed: break;
        }
        return {FetchKind::failed, std::nullopt};
      });
  // Applies to whatever the gate gives back, whether or not the fetch ran in this call.
  if (!same_sign_in()) return std::nullopt;
  return answer;
}

}  // namespace zarp::agent::usage
