// The model lists that Codex and Cursor report, as the model pickers show
// them: {id, name} in the order the program listed them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/defs/runner.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::mod {

namespace errors {
inline constexpr std::string_view kCodexListInvalid = "Codex 模型列表格式无效";
inline constexpr std::string_view kNoCursor = "没有 Cursor";
inline constexpr std::string_view kCursorNotFound = "没有找到 Cursor CLI，先安装并执行 agent login";
inline constexpr std::string_view kCursorTimedOut = "读取模型超时";
inline constexpr std::string_view kCursorListFailed = "Cursor 模型列表读取失败";
inline constexpr std::string_view kCursorListEmpty = "Cursor 没有返回模型列表";
}  // namespace errors

struct ModelChoice {
  std::string id;
  std::string name;
  friend bool operator==(const ModelChoice&, const ModelChoice&) = default;
};

// [{"id","name"}, ...]
Json model_choices_json(const std::vector<ModelChoice>& choices);

// The listed entries of Codex's model document (its `models` array).
Result<std::vector<ModelChoice>> codex_models_from_document(const Json& document);
// Codex's own listing (or its cache file) read into choices.
Result<std::vector<ModelChoice>> codex_model_list_task(const std::string& search_path, const BoundedRunner& run);

// The lines "<id> - <name> (remark)" of `cursor-agent models`.
std::vector<ModelChoice> cursor_models_from_output(std::string_view output);
// Cursor's listing may take this long before it counts as timed out.
inline constexpr int kCursorListSeconds = 12;
Result<std::vector<ModelChoice>> cursor_model_list_task(const std::string& search_path, const BoundedRunner& run,
                                                        int limit_seconds = kCursorListSeconds);

}  // namespace zarp::agent::mod
