// Stoppable model calls: the registry of run ids (ByokRuns) that the own-key
// completion, the one-shot completion, compaction and the risk review
// register under, the stop that ends any of them (also before it started:
// such a stop is remembered for 120 s), and the own-key completion itself.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarp/agent/model_requests/engine.h"
#include "zarp/services/cancelled_requests.h"

namespace zarp::agent::models {

namespace errors {
inline constexpr const char* kBadRunId = "无效的 BYOK 运行编号";
inline constexpr const char* kStopped = "已停止";
inline constexpr const char* kDuplicateRunId = "BYOK 运行编号重复";
inline constexpr const char* kNothingToSend = "没有要发送的内容";
}  // namespace errors

inline constexpr std::size_t kMaxRunIdBytes = 128;
inline constexpr std::size_t kCancelledRunCapacity = 256;

struct ByokRuns {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> active;  // run id -> its stop flag
  services::CancelledRequests cancelled{kCancelledRunCapacity, {}};
};
ByokRuns& process_byok_runs();

// One registered run; the destructor releases it (byok_run_release).
class ByokRunRegistration {
 public:
  ByokRunRegistration(ByokRuns& runs, std::string id, std::shared_ptr<std::atomic<bool>> stop);
  ~ByokRunRegistration();
  ByokRunRegistration(const ByokRunRegistration&) = delete;
  ByokRunRegistration& operator=(const ByokRunRegistration&) = delete;

  bool stopped() const { return stop_->load(); }
  // The flag the model request watches: set, it ends the request at once.
  std::shared_ptr<const std::atomic<bool>> stop_flag() const { return stop_; }

 private:
  ByokRuns& runs_;
  std::string id_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

// kBadRunId, kStopped (a stop came first; the mark is used up), kDuplicateRunId.
Result<std::unique_ptr<ByokRunRegistration>> byok_run_register(ByokRuns& runs, const std::string& run_id);

// The command agent_byok_stop: stops the registered run, or remembers the
// id for 120 s. Ids of 0 or more than 128 bytes are ignored.
void byok_run_stop(ByokRuns& runs, const std::string& run_id);

struct ByokCompleteRequest {
  std::string run_id;
  std::optional<byok::ByokEndpoint> expected_config;
  std::string system;
  std::string prompt;
  std::vector<prompt::ConversationTurn> history;
  std::optional<Json> model_options;
};

// The argument `request` of agent_byok_complete.
Result<ByokCompleteRequest> byok_complete_request_from_json(const Json& request);

// The command agent_byok_complete: the reply text of at most 4000 characters.
Result<std::string> byok_complete(const ModelPlaces& places, ByokRuns& runs, const ByokCompleteRequest& request);

}  // namespace zarp::agent::models
