// The six read tools the agents get: read_schedule, search_notes, read_note,
// search_tasks, read_task and read_focus. All answer from the schedule
// snapshot of one run or chat turn; the same code serves the run's tool
// server and the in-app tool sessions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::mcp {

namespace read_errors {
inline constexpr std::string_view kSnapshotUnreadable = "无法读取笔记快照";
inline constexpr std::string_view kNoLibrary = "本轮没有完整内容库，请重新发送消息";
inline constexpr std::string_view kPageNotInteger = "分页参数必须是非负整数";
inline constexpr std::string_view kPageOutOfRange = "分页参数超出范围";
inline constexpr std::string_view kNeedId = "需要内容 id";
inline constexpr std::string_view kNotFound = "找不到内容";
inline constexpr std::string_view kOffsetPastBody = "offset 超出正文长度";
inline constexpr std::string_view kNeedQuery = "需要 query 字符串";
inline constexpr std::string_view kQueryTooLong = "搜索关键词过长";
inline constexpr std::string_view kProjectIdNotText = "projectId 必须是字符串";
inline constexpr std::string_view kIncludeCompletedNotBool = "includeCompleted 必须是布尔值";
inline constexpr std::string_view kProjectNotFound = "找不到项目";
inline constexpr std::string_view kBadMode = "mode 只能是 keyword、semantic 或 hybrid";
inline constexpr std::string_view kSemanticUnavailable =
    "语义检索没有开启或尚未准备好（需在设置中开启并完成模型下载与索引），请改用 mode=keyword";
inline constexpr std::string_view kNoFocus = "番茄钟未启用或未授权 AI 读取专注记录。";
inline constexpr std::string_view kFocusPaging = "offset 必须为非负整数，limit 必须为 1–50 的整数。";
}  // namespace read_errors

// The member of a snapshot's plugin context that holds the focus timer's.
inline constexpr std::string_view kFocusPluginKey = "zarp.pomodoro";

// True for the six read tools' bare names.
bool is_read_tool(std::string_view name);

// {content: [{text, type: "text"}], isError}.
Json make_tool_result(std::string_view text, bool is_error);

// The snapshot without `schedulingStyle` (written again compactly, keys in
// byte order) and the style, trimmed and cut to 2000 characters; the text
// unchanged and an empty style when it is no object with that member.
std::pair<std::string, std::string> split_scheduling_style(const std::string& snapshot);

// The text without noteLibrary, taskLibrary and pluginContext (written again
// compactly) when it is an object holding any of them; else unchanged.
std::string strip_content_libraries(const std::string& text);

// The focus timer's context of a snapshot, when it offers one.
std::optional<Json> focus_context(std::string_view snapshot);

// An integer paging argument: the default when absent (or `arguments` is no
// object), kPageNotInteger when not a non-negative integer, kPageOutOfRange
// above `maximum` or 0 for "limit".
Result<std::uint64_t> read_page_argument(const Json& arguments, std::string_view key, std::uint64_t fallback,
                                         std::optional<std::uint64_t> maximum);

// A library item's lower-cased title and body, searched by keyword.
struct SearchText {
  std::string text;  // title, a line feed, body
  std::size_t title_bytes = 0;
};

// One parsed snapshot and what the searches build from it, each part once,
// on first use. Shared by the calls working on the same snapshot text.
class SnapshotIndex {
 public:
  explicit SnapshotIndex(Json snapshot) : snapshot_(std::move(snapshot)) {}

  const Json& snapshot() const { return snapshot_; }
  const std::vector<SearchText>& search_texts(bool tasks);
  const std::unordered_map<std::string, std::size_t>& identifiers(bool tasks);

  // The semantic searches' hit lists, by request key (at most kMaxCachedSearches).
  std::mutex cache_mutex;
  std::map<std::string, std::vector<std::size_t>> search_cache;

 private:
  struct Library {
    std::once_flag texts_once;
    std::vector<SearchText> texts;
    std::once_flag ids_once;
    std::unordered_map<std::string, std::size_t> ids;
  };
  const Json* library(bool tasks) const;

  Json snapshot_;
  Library tasks_;
  Library notes_;
};

// The process's one snapshot slot: the index of `snapshot` (kept while the
// same text comes again), or the parse failure.
Result<std::shared_ptr<SnapshotIndex>> snapshot_index_for(const std::string& snapshot);

// Runs a read tool; nothing when `name` is none of the six. Arguments that
// are no object count as an empty one.
std::optional<Json> mcp_read_tool_call(const std::string& snapshot, std::string_view name, const Json& arguments);

}  // namespace zarp::agent::mcp
