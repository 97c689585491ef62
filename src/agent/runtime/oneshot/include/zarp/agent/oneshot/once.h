// One-shot agent runs: an installed agent program asked for one answer,
// without the application's tool server, in a private folder of its own that
// is gone when the call returns. Used to summarise a conversation, to answer
// one prompt, to rate a tool call's risk and to probe an agent. Every run
// ends with the agent's whole process group killed, also after a clean end.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/defs/runner.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/agent/stream/io.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::oneshot {

namespace errors {
inline constexpr std::string_view kStopped = "已停止";
inline constexpr std::string_view kUnknownAgent = "没有这个 Agent";
inline constexpr std::string_view kProgramNotFound = "没有找到 ";  // + the entry's program
inline constexpr std::string_view kCannotCreateFolder = "无法创建临时目录";
inline constexpr std::string_view kNoAnswer = "探测没有完成";
inline constexpr std::string_view kCannotConnectAcp = "无法连接 ACP";
inline constexpr std::string_view kSummaryTimedOut = "压缩对话超时";
inline constexpr std::string_view kNoSummary = "Agent 没有返回可用的对话摘要";
inline constexpr std::string_view kAnswerTimedOut = "Agent 回复超时";
inline constexpr std::string_view kNoContent = "Agent 没有返回可用的内容";
}  // namespace errors

// A one-shot run's folder: this prefix, then a fresh temporary name.
inline constexpr std::string_view kProbeFolderPrefix = "zarp-calendar-probe-";

// How often a waiting one-shot run looks at its process and stop flag.
inline constexpr std::chrono::milliseconds kPollInterval{40};
// Failure texts taken from the agent's own output are cut to this length.
inline constexpr std::size_t kErrorTextChars = 800;

// Everything a one-shot run takes from the program around it.
struct OnceEnvironment {
  sandbox::StartPlaces places;
  // Where one-shot folders are made: the private runtime folder.
  std::function<Result<std::filesystem::path>()> folder_parent;
  // The login-shell search path, where programs are located.
  std::function<std::string()> search_path;
  // Runs an agent program briefly for its option lists (help, models).
  BoundedRunner runner;
};

// The images as content blocks of the agent protocol, in order.
std::vector<Json> acp_image_blocks(const std::vector<AgentImage>& images);

// The outcome of a one-shot run.
struct OnceOutcome {
  enum class Kind { answer, timeout, failure };
  Kind kind = Kind::failure;
  std::string text;  // the answer, or the failure text

  static OnceOutcome answer(std::string text) { return {Kind::answer, std::move(text)}; }
  static OnceOutcome timeout() { return {Kind::timeout, {}}; }
  static OnceOutcome failure(std::string text) { return {Kind::failure, std::move(text)}; }
};

struct OnceRequest {
  std::string prompt;
  std::chrono::seconds limit{20};
  std::optional<std::string> model;  // overrides the options' "model" (stream transports)
  Json options = Json::object();     // the turn's model options
  std::vector<AgentImage> images;
  std::function<void(const std::string&)> send_text;  // optional
};

// One run of a Claude Code or Codex program found at `program`.
OnceOutcome agent_once_cli(const OnceEnvironment& env, const AgentDef& def, const std::filesystem::path& program,
                           const OnceRequest& request, const std::atomic<bool>& stop);
// One run of an Agent Client Protocol program.
OnceOutcome agent_once_acp(const OnceEnvironment& env, const AgentDef& def, const std::filesystem::path& program,
                           const OnceRequest& request, const std::atomic<bool>& stop);

// Finds and locates the agent and runs it once with the whole request (its
// images and streamed text included): "已停止" when `stop` is already set,
// "没有这个 Agent", "没有找到 " and the program's name, or the run's outcome.
OnceOutcome agent_once_request(const OnceEnvironment& env, std::string_view agent_id, const OnceRequest& request,
                               const std::atomic<bool>& stop);

// The answer of `agent_once`: trimmed text, or why there is none.
struct OnceAnswer {
  enum class Kind { text, timeout, no_content, failure };
  Kind kind = Kind::failure;
  std::string text;
};

// Finds and locates the agent, runs it once and judges the answer: empty
// after trimming or longer than `max_chars` characters is no content.
OnceAnswer agent_once(const OnceEnvironment& env, std::string_view agent_id, std::string_view prompt,
                      const std::atomic<bool>& stop, const Json& options, std::chrono::seconds limit,
                      std::size_t max_chars);

// The conversation summary (90 s, 6000 characters), its two kinds replaced
// by their texts; the risk rating of a tool call uses it too.
Result<std::string> agent_once_summary(const OnceEnvironment& env, std::string_view agent_id, std::string_view prompt,
                                       const std::atomic<bool>& stop, const Json& options);
// One answer (55 s, 4000 characters), its two kinds replaced by their texts.
Result<std::string> agent_once_answer(const OnceEnvironment& env, std::string_view agent_id, std::string_view prompt,
                                      const std::atomic<bool>& stop, const Json& options);

// The images as files in `folder` ("image-0.png", …), their paths in order;
// "图片数据无效" for data that is not base64, "无法保存图片附件" when a file
// cannot be written. The first failure stops.
Result<std::vector<std::filesystem::path>> agent_image_files_save(const std::vector<AgentImage>& images,
                                                                  const std::filesystem::path& folder);

}  // namespace zarp::agent::oneshot
