/*
 * Asks the Codex and Cursor programs for their models and reduces the replies to id and name
 * pairs, keeping the order given. Codex answers with a JSON document, Cursor with text lines, so
 * each has a parser that can be used without running a program. Both parsers skip entries they
 * cannot use instead of failing. The Cursor task treats an empty result as an error, while the
 * Codex one returns it as a valid empty list.
 */
#include "zarp/agent/mod/model_lists.h"

#include <chrono>

#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/defs/model_options.h"
#include "zarp/agent/detect/path_runner.h"
#include "zarp/agent/process/agent_program_start.h"
#include "zarp/agent/process/command_runner.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::mod {

namespace {

bool has_white_space(std::string_view text) {
  // Unicode white space inside the id: trimming anything but the ends shows it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
    // A tail that trimming shortens has white space at one of its ends; the caller passes a
    // trimmed id, so it is at the front. For "a", U+3000, "b" the tail at index 1 has 4 bytes and
    // trims to 1.
    if (c >= 0x80 && trim_unicode_space(text.substr(i)).size() != text.size() - i) return true;
  }
  return false;
}

}  // namespace

Json model_choices_json(const std::vector<ModelChoice>& choices) {
  Json out = Json::array();
  for (const ModelChoice& c : choices) {
    Json entry = Json::object();
    entry["id"] = c.id;
    entry["name"] = c.name;
    out.push_back(std::move(entry));
  }
  return out;
}

// Fails only when the `models` array itself is missing or of another type. An entry without a
// string `slug`, or whose `visibility` is not exactly "list", is left out silently.
Result<std::vector<ModelChoice>> codex_models_from_document(const Json& document) {
  if (!document.is_object() || !document.contains("models") || !document["models"].is_array()) {
    return fail(std::string(errors::kCodexListInvalid));
  }
  std::vector<ModelChoice> choices;
  for (const Json& element : document["models"]) {
    if (!element.is_object()) continue;
    auto visibility = element.find("visibility");
    auto slug = element.find("slug");
    if (visibility == element.end() || *visibility != "list" || slug == element.end() || !slug->is_string()) continue;
    auto display = element.find("display_name");
    std::string id = slug->get<std::string>();
    // The slug stands in when `display_name` is absent or not a string; an empty string is kept as
    // the name. `id` is copied here, so moving it on the next line leaves `name` intact.
    std::string name = display != element.end() && display->is_string() ? display->get<std::string>() : id;
    choices.push_back({std::move(id), std::move(name)});
  }
  return choices;
}

Result<std::vector<ModelChoice>> codex_model_list_task(const std::string& search_path, const BoundedRunner& run) {
  const AgentDef* codex = agent_def_find("codex");
  // Finding no program is not a failure yet: codex_model_list is still called, with nullopt, and
  // its result decides.
  std::optional<std::string> program = codex ? agent_program_locate(*codex, search_path, run) : std::nullopt;
  Json document = ZARP_TRY(codex_model_list(program, run));
  return codex_models_from_document(document);
}

std::vector<ModelChoice> cursor_models_from_output(std::string_view output) {
  std::vector<ModelChoice> choices;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view raw = output.substr(0, end);
    // The last line may lack a line end. Without this case npos + 1 would wrap to 0 and the same
    // text would be read forever.
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    const std::string line = trim_unicode_space(raw);
    // The first separator splits the line and later ones stay in the name: "m1 - Model - Fast
    // (new)" gives the id "m1" and the name "Model - Fast".
    const std::size_t separator = line.find(" - ");
    if (separator == std::string::npos) continue;
    std::string id = trim_unicode_space(std::string_view(line).substr(0, separator));
    // This drops prose and option lines that happen to hold a separator: "Available models - pick
    // one" has white space in its id part.
    if (id.empty() || id.front() == '-' || has_white_space(id)) continue;
    // A remark in parentheses is cut off; the separator's own space counts
    // as its space, so a label that is only a remark leaves no name.
    std::string_view label = std::string_view(line).substr(separator + 2);
    if (const std::size_t remark = label.find(" ("); remark != std::string_view::npos) label = label.substr(0, remark);
    std::string rest = trim_unicode_space(label);
    if (rest.empty()) continue;
    choices.push_back({std::move(id), std::move(rest)});
  }
  return choices;
}

Result<std::vector<ModelChoice>> cursor_model_list_task(const std::string& search_path, const BoundedRunner& run,
                                                        int limit_seconds) {
  const AgentDef* cursor = agent_def_find("cursor");
  if (cursor == nullptr) return fail(std::string(errors::kNoCursor));
  std::optional<std::string> program = agent_program_locate(*cursor, search_path, run);
  if (!program) return fail(std::string(errors::kCursorNotFound));
  // Run directly rather than through `run`: the time-out has a text of its own.
  ChildSpec spec{.program = *program, .args = {"models"}, .environment = environment_with_path(search_path)};
  CommandResult listed = agent_program_run(spec, limit_seconds);
  if (const RunFailure* failure = std::get_if<RunFailure>(&listed)) {
    return fail(std::string(*failure == RunFailure::timed_out ? errors::kCursorTimedOut : errors::kCursorListFailed));
  }
  const CommandOutput& output = std::get<CommandOutput>(listed);
  // The bytes are checked as UTF-8 before they are parsed, since the names end up in JSON strings.
  if (output.status != 0 || !is_valid_utf8(output.stdout_bytes)) return fail(std::string(errors::kCursorListFailed));
  std::vector<ModelChoice> choices = cursor_models_from_output(output.stdout_bytes);
  // Output made up only of lines that do not parse, such as a notice, also ends here.
  if (choices.empty()) return fail(std::string(errors::kCursorListEmpty));
  return choices;
}

}  // namespace zarp::agent::mod
