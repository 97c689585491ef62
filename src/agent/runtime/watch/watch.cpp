#include "zarp/agent/watch/watch.h"

#include "zarp/agent/approval/await_approval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "zarp/agent/folders/private_files.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::watch {

namespace {

// Bytes of the proposals file read in one pass; the rest comes at the next.
constexpr std::size_t kMaxProposalsPass = 1024 * 1024;

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr std::string_view kRequestPrefix = "approval-";
constexpr std::string_view kRequestSuffix = ".request.json";
constexpr std::string_view kResponseSuffix = ".response.json";
constexpr std::string_view kAllowOption = "allow";

bool is_request_name(std::string_view name) {
  return name.size() > kRequestPrefix.size() + kRequestSuffix.size() && name.starts_with(kRequestPrefix) &&
         name.ends_with(kRequestSuffix);
}

// A request file as found: its size and change time, and its bytes when it
// is a regular file within the bound (the name itself, never a link).
struct RequestFile {
  bool regular = false;
  bool too_large = false;
  RequestStamp stamp;
  std::optional<std::string> bytes;
};

RequestFile read_request_file(const fs::path& path) {
  RequestFile out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return out;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return out;
  }
  out.regular = true;
  out.stamp = {static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
  out.too_large = static_cast<std::uint64_t>(info.st_size) > kMaxRequestBytes;
  // Read within the bound, also when the file grew since it was looked at.
  std::string bytes;
  char buffer[64 * 1024];
  while (!out.too_large) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return out;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    out.too_large = bytes.size() > kMaxRequestBytes;
  }
  ::close(fd);
  if (!out.too_large) out.bytes = std::move(bytes);
  return out;
}

const Json* member_at(const Json& value, std::string_view pointer) {
  try {
    const Json::json_pointer at{std::string(pointer)};
    return value.contains(at) ? &value.at(at) : nullptr;
  } catch (const Json::exception&) {
    return nullptr;
  }
}

std::string text_at(const Json& value, std::string_view pointer) {
  const Json* found = member_at(value, pointer);
  return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

std::string trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

SideChannelWatcher::SideChannelWatcher(SideChannelInput input) : in_(std::move(input)) {}

Result<bool> SideChannelWatcher::pass() {
  bool active = false;
  if (!in_.signals->ended.load(std::memory_order_acquire)) active = answer_requests();
  auto read = read_proposals();
  if (!read) return std::move(read).failure();
  return active || *read;
}

bool SideChannelWatcher::answer_requests() {
  const fs::path folder = in_.proposals_file.parent_path();
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return false;
  bool active = false;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (!is_request_name(name) || seen_.count(name) > 0) continue;
    if (answer_request(it->path(), name)) active = true;
  }
  return active;
}

bool SideChannelWatcher::answer_request(const fs::path& request, const std::string& name) {
  // Only a regular file counts; a link could make the watcher read anything.
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(request, error))) return false;
  // A file that did not parse is read again only once it has changed.
  if (auto unparsed = unparsed_.find(name); unparsed != unparsed_.end()) {
    struct stat info {};
    if (::lstat(request.c_str(), &info) == 0 &&
        RequestStamp{static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec} ==
            unparsed->second)
      return false;
  }
  RequestFile file = read_request_file(request);
  if (!file.regular) return false;
  std::optional<Json> parsed;
  if (!file.too_large && file.bytes) {
    if (auto read = parse_json(*file.bytes)) parsed = std::move(read).value();
  }
  // Still being written: tried again once it changes.
  if (!parsed && !file.too_large) {
    unparsed_[name] = file.stamp;
    return false;
  }
  unparsed_.erase(name);
  seen_.insert(name);
  // More than the tool server ever writes: no request of its own, refused.
  const Json object = parsed ? std::move(*parsed) : Json::object();

  const std::string tool = text_at(object, "/toolCall/name");
  const Json* raw = member_at(object, "/toolCall/rawInput");
  const Json input = raw != nullptr ? *raw : Json(nullptr);
  const std::string id(std::string_view(name).substr(kRequestPrefix.size(),
                                                     name.size() - kRequestPrefix.size() - kRequestSuffix.size()));

  bool allow = false;
  if (in_.rules.is_read_tool(tool)) {
    // The server writes its own prefix; any other form is not its request.
    if (tool.starts_with(kServerToolPrefix)) {
      auto result = in_.rules.read_tool_call(std::string_view(tool).substr(kServerToolPrefix.size()), input);
      const bool tool_failed =
          !result || (result->is_object() && result->contains("isError") && (*result)["isError"] == Json(true));
      if (!tool_failed) allow = ask_user(object);
    }
  } else if (in_.rules.is_app_tool(tool)) {
    if (in_.rules.proposal_from_json(input)) allow = ask_user(object);
  }

  // The answer goes where the agent cannot write: an answer file the agent
  // left in the run folder itself is never read by the tool server.
  std::string answer_name = name.substr(0, name.size() - kRequestSuffix.size());
  answer_name += kResponseSuffix;
  const fs::path answer = in_.proposals_file.parent_path() / sandbox::kAnswersFolderName / answer_name;
  (void)folders::write_private_file(answer, allow ? "true" : "false");
  return true;
}

bool SideChannelWatcher::ask_user(const Json& request) {
  if (in_.pending == nullptr) return false;
  // The attempt's end (interrupted) gives the question up; like a refusal
  // or the user's silence, it answers the tool server "false".
  const Json outcome = approval::await_approval(*in_.pending, in_.emit, in_.run_id, in_.signals->interrupted, request);
  return approval::approval_option(outcome) == kAllowOption;
}

Result<bool> SideChannelWatcher::read_proposals() {
  // The agent writes the run folder: a link planted as the file is not
  // followed, a FIFO never waited on, and one pass reads a bounded part.
  const fs::path& path = in_.proposals_file;
  Result<int> opened = open_beneath(path.parent_path(), path.filename(), O_RDONLY | O_NONBLOCK);
  if (!opened) return false;
  const int fd = *opened;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::lseek(fd, static_cast<off_t>(offset_), SEEK_SET) < 0) {
    ::close(fd);
    return false;
  }
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() < kMaxProposalsPass) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // A full pass ends at its last whole line, never inside a character.
  if (bytes.size() >= kMaxProposalsPass) {
    if (const size_t last = bytes.rfind('\n'); last != std::string::npos) bytes.resize(last + 1);
  }
  // A character cut in half by the writer: read the same bytes again later.
  if (bytes.empty() || !is_valid_utf8(bytes)) return false;
  offset_ += bytes.size();
  pending_text_ += bytes;

  struct Handled {
    std::optional<AgentProposal> proposal;
    std::string refusal;
  };
  std::vector<Handled> handled;
  std::size_t start = 0;
  for (std::size_t end = pending_text_.find('\n'); end != std::string::npos; end = pending_text_.find('\n', start)) {
    const std::string line = trim(std::string_view(pending_text_).substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    auto value = parse_json(line);
    if (!value) continue;
    auto proposal = in_.rules.proposal_from_json(*value);
    if (proposal) {
      proposal->sequence = static_cast<int64_t>(proposals_.size());
      proposals_.push_back(*proposal);
      handled.push_back({*proposal, {}});
    } else {
      handled.push_back({std::nullopt, proposal.error()});
    }
  }
  pending_text_.erase(0, start);

  for (Handled& item : handled) {
    if (in_.touch) in_.touch(in_.run_id);
    in_.signals->tool_used.store(true, std::memory_order_release);
    if (!item.proposal) {
      in_.emit(ErrorEvent{in_.run_id, item.refusal});
      in_.signals->interrupted.store(true, std::memory_order_release);
      return fail(item.refusal);
    }
    in_.emit(ProposalEvent{in_.run_id, std::move(*item.proposal)});
  }
  return true;
}

Result<std::vector<AgentProposal>> run_side_channel_watch(SideChannelInput input) {
  const std::shared_ptr<AttemptSignals> signals = input.signals;
  const Sleeper sleep = input.sleep;
  const auto ended = [&] { return signals->ended.load(std::memory_order_acquire); };
  const auto interrupted = [&] { return signals->interrupted.load(std::memory_order_acquire); };
  if (interrupted() && !ended()) return std::vector<AgentProposal>{};

  SideChannelWatcher watcher(std::move(input));
  std::uint32_t idle_passes = 0;
  while (true) {
    const bool last = ended();
    auto active = watcher.pass();
    if (!active) return std::move(active).failure();
    if (last) return watcher.proposals();
    if (*active) {
      idle_passes = 0;
    } else if (idle_passes < UINT32_MAX) {
      ++idle_passes;
    }
    // Slower polling once nothing has happened for a while; the wait ends
    // early when the attempt ends or is interrupted.
    const milliseconds wait = idle_passes > 9 ? milliseconds(1000) : milliseconds(200);
    for (milliseconds waited{0}; waited < wait && !ended() && !interrupted(); waited += milliseconds(50)) {
      sleep(milliseconds(50));
    }
    if (!ended() && interrupted()) return watcher.proposals();
  }
}

WatchdogResult run_exit_watchdog(const WatchedChild& child, AttemptSignals& signals, const WatchdogClock& clock,
                                 milliseconds grace) {
  using Clock = std::chrono::steady_clock;
  const auto failure = [&](std::string_view text) -> WatchdogResult {
    signals.interrupted.store(true, std::memory_order_release);
    (void)child.kill_group();
    return std::string(text);
  };
  bool exited = false;
  std::uint64_t last_activity = 0;
  bool grace_running = false;
  Clock::time_point grace_started{};
  while (true) {
    if (signals.cancelled->load(std::memory_order_acquire)) return failure(errors::kStopped);
    if (signals.interrupted.load(std::memory_order_acquire)) return failure(errors::kInterrupted);
    if (!exited) {
      auto ended = child.has_ended();
      if (!ended) return failure(errors::kInterrupted);
      exited = *ended;
    }
    const bool output_done = signals.output_done.load(std::memory_order_acquire);
    if (exited && output_done) {
      auto status = child.kill_group();
      if (!status) return failure(errors::kInterrupted);
      return *status;
    }
    const std::uint64_t activity = signals.activity.load(std::memory_order_acquire);
    bool check_grace = true;
    if (!output_done && activity != last_activity) {
      last_activity = activity;
      if (exited) {
        grace_running = true;
        grace_started = clock.now();
      } else {
        grace_running = false;
        check_grace = false;
      }
    } else if (exited || output_done) {
      if (!grace_running) {
        grace_running = true;
        grace_started = clock.now();
      }
    } else {
      check_grace = false;
    }
    if (check_grace && grace_running && clock.now() - grace_started >= grace) {
      return failure(output_done ? errors::kNoExitAfterReply : errors::kBackgroundHoldsOutput);
    }
    clock.sleep(milliseconds(20));
  }
}

WatchdogClock system_clock() {
  return {[] { return std::chrono::steady_clock::now(); }, [](milliseconds d) { std::this_thread::sleep_for(d); }};
}

}  // namespace zarp::agent::watch
