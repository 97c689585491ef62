/*
 * Finds agent programs on the search path, runs them for version and sign-in state, and keeps the
 * answers in a cache shared through one state object. A lookup locates the program again and
 * compares the file's identity before it trusts an entry; a miss leads to a detection on its own
 * thread, which replaces the entry. Stale hits are returned as they are, and one detached refresh
 * at a time renews them. The mutex guards just the cache vector and is not held while programs
 * run.
 */
#include "zarp/agent/detect/detection.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "zarp/agent/detect/path_runner.h"
#include "zarp/agent/process/login_path.h"
#include "zarp/base/utf8.h"
#include "zarp/runtime/contained.h"

namespace zarp::agent {

namespace {

// What a cache entry remembers of the program file; an unreadable status is
// remembered as such and matches only another unreadable status.
struct FileIdentity {
  bool known = false;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t size = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A replaced program is noticed by its modification time or size; the contents are not read. When
// stat fails the default value is returned, with `known` false.
FileIdentity file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return FileIdentity{true, static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec),
                      static_cast<std::int64_t>(st.st_size)};
}

struct CacheEntry {
  std::string id;
  std::string path;
  FileIdentity file;
  DetectedAgent agent;
  MonotonicClock::time_point stored;
};

std::vector<std::string> args_of(const std::vector<std::string_view>& args) { return {args.begin(), args.end()}; }

}  // namespace

// Shared by the detector's copies, the detection threads and the background refresh. `lock` guards
// `cache`; `sources` is set in the constructor and only read afterwards, so it is used without the
// lock.
struct AgentDetector::State {
  DetectionSources sources;
  std::mutex lock;
  std::vector<CacheEntry> cache;
  std::atomic<bool> refreshing{false};
};

namespace {

using StatePtr = std::shared_ptr<AgentDetector::State>;

std::optional<std::string> locate(const AgentDef& def, const std::string& search_path) {
  return agent_program_locate(def, search_path, bounded_runner_for(search_path));
}

// Even a hit is not free of program starts: locating may run a candidate to see whether it is the
// right agent. That is why it happens before the lock is taken.
std::optional<CachedDetection> lookup(const StatePtr& state, const AgentDef& def, MonotonicClock::time_point now) {
  std::optional<std::string> path = locate(def, state->sources.search_path());
  if (!path) return std::nullopt;
  FileIdentity file = file_identity(*path);
  std::lock_guard guard(state->lock);
  for (const CacheEntry& entry : state->cache) {
    if (entry.id != def.id) continue;
    // Storing erases older entries of the same id, so there is at most one, and a mismatch can end
    // the search. The outdated entry stays until a detection replaces or removes it.
    if (entry.path != *path || entry.file != file) return std::nullopt;
    // The limit itself is already stale: an answer 599 seconds old is fresh, one 600 seconds old
    // is not.
    return CachedDetection{entry.agent, now - entry.stored < kDetectionFreshFor};
  }
  return std::nullopt;
}

std::optional<std::string> version_of(const AgentDef& def, const std::string& program, const std::string& search_path) {
  Result<ChildOutput> run =
      run_with_search_path(program, args_of(def.version_args), std::chrono::seconds(kDetectionRunSeconds), search_path);
  if (!run || !run->succeeded() || !is_valid_utf8(run->out)) return std::nullopt;
  return detected_version_text(def, run->out);
}

void signin_of(const AgentDef& def, const std::string& program, const std::string& search_path, DetectedAgent& agent) {
  // Without status arguments `authenticated` stays empty, which differs from false.
  if (def.status_args.empty()) return;
  if (def.id == "claude" || def.id == "codex") {
    Result<ChildOutput> run = run_with_search_path(program, args_of(def.status_args),
                                                   std::chrono::seconds(kDetectionRunSeconds), search_path);
    // Both outputs must be valid UTF-8 before the parsers see them. A run that times out or cannot
    // start counts as not signed in, just like a nonzero exit.
    if (!run || !is_valid_utf8(run->out) || !is_valid_utf8(run->err) || !run->succeeded()) {
      agent.authenticated = false;
      return;
    }
    // The exit status alone decides this. The account may still come back empty, so a signed-in
    // agent without an account is a possible record.
    agent.authenticated = true;
    agent.account = def.id == "claude" ? claude_account_parse(run->out) : codex_account_parse(run->out, run->err);
    return;
  }
  agent.authenticated = agent_signin_check(program, def.status_args, search_path) == SigninCheck::success;
}

DetectedAgent detect_one(const StatePtr& state, const AgentDef& def) {
  const std::string search_path = state->sources.search_path();
  std::optional<std::string> program = locate(def, search_path);
  if (!program) {
    std::lock_guard guard(state->lock);
    // Dropping the entry matters: if the same file came back with its old time and size, the old
    // answer would match again.
    std::erase_if(state->cache, [&](const CacheEntry& entry) { return entry.id == def.id; });
    return detected_agent_missing(def.id, def.name);
  }
  DetectedAgent agent = detected_agent_missing(def.id, def.name);
  agent.version = version_of(def, *program, search_path);
  signin_of(def, *program, search_path, agent);
  agent.path = *program;
  agent.stream = std::string(agent_transport_label(def.transport));
  agent.available = true;

  // The time is taken after the runs, so the age counts from the end of the detection, not from
  // its start.
  CacheEntry entry{std::string(def.id), *program, file_identity(*program), agent, state->sources.now()};
  std::lock_guard guard(state->lock);
  std::erase_if(state->cache, [&](const CacheEntry& old) { return old.id == def.id; });
  state->cache.push_back(std::move(entry));
  return agent;
}

// A detection on a thread of its own. A fault inside it (reported on
// standard error) or a thread that cannot be started gives the placeholder
// record in its place.
class DetectionThread {
 public:
  DetectionThread(const StatePtr& state, const AgentDef& def)
      : result_(std::make_shared<std::optional<DetectedAgent>>()) {
    try {
      // `def` is captured by reference and must live until the thread is joined; the callers pass
      // entries of the agent table. The shared result slot is owned by both sides, so moving this
      // object does not disturb a running thread.
      thread_ =
          runtime::start_thread("agent-detect", [state, &def, result = result_] { *result = detect_one(state, def); });
    } catch (const std::system_error&) {}
  }
  // Needed because the background refresh keeps these objects in a growing vector. A moved-from
  // object has no thread to join, so its destructor does nothing.
  DetectionThread(DetectionThread&&) = default;
  DetectionThread& operator=(DetectionThread&&) = default;
  ~DetectionThread() {
    if (thread_.joinable()) thread_.join();
  }

  // To be called once, since it moves the record out. The slot is read only after the thread has
  // ended, so it needs no lock.
  DetectedAgent join() {
    if (thread_.joinable()) thread_.join();
    if (*result_) return std::move(**result_);
    return detected_agent_missing("unknown", "Agent");
  }

 private:
  std::shared_ptr<std::optional<DetectedAgent>> result_;
  std::thread thread_;
};

void background_refresh(const StatePtr& state) {
  // Cleared however the refresh ends, so that a fault does not stop every
  // later refresh.
  struct ClearFlag {
    // `clear` is declared before `threads` and so destroyed after it: the flag drops only when
    // every detection thread has been joined, on a fault as well.
    std::atomic<bool>& flag;
    ~ClearFlag() { flag.store(false); }
  } clear{state->refreshing};
  std::vector<DetectionThread> threads;
  for (const AgentDef& def : agent_defs()) {
    std::optional<CachedDetection> cached = lookup(state, def, state->sources.now());
    // Looked up again here, because an agent may have been detected since the call that found it
    // stale.
    if (!cached || !cached->fresh) threads.emplace_back(state, def);
  }
  for (DetectionThread& thread : threads) thread.join();
}

}  // namespace

AgentDetector::AgentDetector(DetectionSources sources) : state_(std::make_shared<State>()) {
  state_->sources = std::move(sources);
}

std::vector<DetectedAgent> AgentDetector::detect_all(bool force) const {
  // The path is asked for once before the lookups and threads, which then ask for it themselves.
  // With `force` the new path must be known before anything is located.
  if (force) state_->sources.search_path_refresh();
  else state_->sources.search_path();
  // One point in time for the whole call, so that all its entries are judged by the same clock
  // reading.
  const MonotonicClock::time_point now = state_->sources.now();

  std::span<const AgentDef> defs = agent_defs();
  std::vector<std::optional<DetectedAgent>> cached(defs.size());
  std::vector<std::optional<DetectionThread>> threads(defs.size());
  bool any_stale = false;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (!force) {
      if (std::optional<CachedDetection> hit = lookup(state_, defs[i], now)) {
        cached[i] = std::move(hit->agent);
        any_stale = any_stale || !hit->fresh;
        continue;
      }
    }
    threads[i].emplace(state_, defs[i]);
  }
  std::vector<DetectedAgent> agents;
  agents.reserve(defs.size());
  // Joined in table order, whichever thread ends first. Each index holds either a thread or a
  // cached record, so the dereference has a value.
  for (std::size_t i = 0; i < defs.size(); ++i)
    agents.push_back(threads[i] ? threads[i]->join() : std::move(*cached[i]));

  // The exchange lets one caller through while a refresh is running; the others just return their
  // stale answers. It comes after the joins, so agents detected by this call are already fresh in
  // the cache.
  if (any_stale && !state_->refreshing.exchange(true)) {
    try {
      runtime::start_thread("agent-detect-bg", [state = state_] { background_refresh(state); }).detach();
    } catch (const std::system_error&) {
      // No thread means that nobody else would clear the flag, and later refreshes would not
      // start.
      state_->refreshing.store(false);
    }
  }
  return agents;
}

// The qualified name picks the free function; the bare name would find this member.
DetectedAgent AgentDetector::detect_one(const AgentDef& def) const { return zarp::agent::detect_one(state_, def); }

std::optional<CachedDetection> AgentDetector::cache_lookup(const AgentDef& def, MonotonicClock::time_point now) const {
  return lookup(state_, def, now);
}

bool AgentDetector::background_refresh_running() const { return state_->refreshing.load(); }

DetectionSources detection_sources_of_process() {
  return DetectionSources{
      .search_path = [] { return login_shell_path(); },
      .search_path_refresh = [] { return login_shell_path_refresh(); },
      .now = [] { return MonotonicClock::now(); },
  };
}

AgentDetector& process_agent_detector() {
  // Built at the first call and shared by the whole process, so the functions below all see one
  // cache.
  static AgentDetector detector(detection_sources_of_process());
  return detector;
}

std::vector<DetectedAgent> agent_detect_all(bool force) { return process_agent_detector().detect_all(force); }

DetectedAgent agent_detect_one(const AgentDef& def) { return process_agent_detector().detect_one(def); }

std::optional<CachedDetection> detection_cache_lookup(const AgentDef& def, MonotonicClock::time_point now) {
  return process_agent_detector().cache_lookup(def, now);
}

}  // namespace zarp::agent
