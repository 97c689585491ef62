/*
 * Works out which settings a user may choose for an agent and turns the choices back into
 * command-line arguments. agent_config_options asks the installed program through the given
 * runner, adds what the agent's own settings files and environment say, and returns one option per
 * setting that applies. agent_options_to_args checks the user's choices against such a list and
 * appends the matching arguments. The Codex model list also feeds codex_fallback_models. Nothing
 * is cached, so a new call reads the files and runs the program again.
 */
#include "zarp/agent/defs/model_options.h"

#include <stdlib.h>

#include <toml++/toml.h>
#include <array>
#include <filesystem>

#include "json_members.h"
#include "zarp/base/fs.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::agent {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Settings, configuration and model caches are small; a larger file is not
// one of theirs.
constexpr size_t kMaxFileBytes = 8 * 1024 * 1024;

// The table order is the order of the choices. claude_model_name uses the same rows to recognise
// the family inside a full model id.
struct ClaudeAlias {
  std::string_view value;
  std::string_view name;
};
constexpr std::array<ClaudeAlias, 4> kClaudeAliases{{
    {"fable", "Claude Fable 5.1"},
    {"opus", "Claude Opus 5.5"},
    {"sonnet", "Claude Sonnet 5.5"},
    {"haiku", "Claude Haiku 4.5"},
}};
// The levels are offered in this order, each only when the program's help text names it.
constexpr std::array<std::string_view, 5> kClaudeEfforts{"low", "medium", "high", "xhigh", "max"};
// Looked for anywhere in the model id, so opus-4-6 also matches claude-opus-4-6[1m]. The bare
// aliases contain none of these and are compared by name in claude_options.
constexpr std::array<std::string_view, 7> kEffortPatterns{"opus-4-6", "sonnet-4-6", "opus-4-7", "opus-4-8",
                                                          "opus-5",   "sonnet-5",   "fable-5"};
constexpr std::array<std::string_view, 2> kFastPatterns{"opus-4-8", "opus-5"};
// One of these set to exactly 1 is enough to hide the fast option; a value such as true does not
// count.
constexpr std::array<const char*, 4> kFastForbidders{"CLAUDE_CODE_USE_BEDROCK", "CLAUDE_CODE_USE_VERTEX",
                                                     "CLAUDE_CODE_USE_FOUNDRY", "CLAUDE_CODE_DISABLE_FAST_MODE"};
constexpr std::array<unsigned long long, 3> kFastSince{2, 1, 205};

std::optional<std::string> env(const char* name) {
  const char* value = ::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// For variables whose empty value must count as unset, so that the next source gets its turn.
std::optional<std::string> env_non_empty(const char* name) {
  auto value = env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

bool holds_text(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

bool has_value(const std::vector<ConfigOptionValue>& values, std::string_view value) {
  for (const auto& v : values)
    if (v.value == value) return true;
  return false;
}

std::optional<std::string> chosen_model(const Json& choices) {
  const std::string* model = text_member(choices, "model");
  if (model && !model->empty()) return *model;
  return std::nullopt;
}

ConfigOption fast_option(bool value) { return config_option_fast_new(value); }

// --- Claude Code -------------------------------------------------------------

Json claude_settings() {
  fs::path folder;
  // CLAUDE_CONFIG_DIR names the settings folder itself, while HOME needs .claude added. Every
  // failure, from no folder to broken JSON, gives an empty object, so claude_options can look up
  // members without checking first.
  if (auto dir = env_non_empty("CLAUDE_CONFIG_DIR")) folder = *dir;
  else if (auto home = env_non_empty("HOME")) folder = fs::path(*home) / ".claude";
  else return Json::object();
  Result<std::string> text = read_file_in_shared_folder(folder / "settings.json", kMaxFileBytes);
  if (!text) return Json::object();
  // Claude Code reads its settings as JavaScript does: a repeated key keeps
  // its last value.
  Result<Json> parsed = parse_json(*text, DuplicateKeys::keep_last);
  if (!parsed || !parsed->is_object()) return Json::object();
  return std::move(parsed).value();
}

std::string upper_first(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// Gives the name shown for a model that may carry a bracketed suffix. For claude-opus-4-6[1m] the
// base is claude-opus-4-6 and the suffix " [1m]"; the tail opus-4-6 matches the opus row, its rest
// 4-6 becomes 4.6, and the result is "Claude Opus 4.6 [1m]". An id that fits no row comes back
// unchanged.
std::string claude_model_name(const std::string& id) {
  size_t bracket = id.find('[');
  std::string base = id.substr(0, bracket);
  std::string suffix = bracket == std::string::npos ? "" : " [" + id.substr(bracket + 1);
  for (const ClaudeAlias& alias : kClaudeAliases)
    if (base == alias.value) return std::string(alias.name) + suffix;
  if (base.starts_with("claude-")) {
    std::string_view tail = std::string_view(base).substr(7);
    for (const ClaudeAlias& alias : kClaudeAliases) {
      std::string family = std::string(alias.value) + "-";
      if (tail.starts_with(family) && tail.size() > family.size()) {
        std::string rest(tail.substr(family.size()));
        if (size_t dash = rest.find('-'); dash != std::string::npos) rest[dash] = '.';
        return "Claude " + upper_first(alias.value) + " " + rest + suffix;
      }
    }
  }
  return id;
}

// The numbers of the first word of the first non-blank line: "2.1.205 (Claude
// Code)" gives 2, 1, 205; reading stops at the first part that is not one.
std::vector<unsigned long long> version_numbers(std::string_view printed) {
  std::vector<unsigned long long> numbers;
  while (!printed.empty()) {
    size_t end = printed.find('\n');
    std::string_view line = calendar::trim_unicode_white_space(printed.substr(0, end));
    if (!line.empty()) {
      size_t word_end = 0;
      while (word_end < line.size()) {
        calendar::DecodedChar c = calendar::decode_utf8_at(line, word_end);
        if (calendar::is_unicode_white_space(c.code_point)) break;
        word_end += c.length;
      }
      std::string_view word = line.substr(0, word_end);
      while (true) {
        size_t dot = word.find('.');
        std::string_view part = word.substr(0, dot);
        // Nineteen digits are at most 9999999999999999999, which still fits in 64 bits, so the sum
        // below cannot overflow.
        if (part.empty() || part.size() > 19) break;
        unsigned long long n = 0;
        bool digits = true;
        for (char c : part) {
          if (c < '0' || c > '9') digits = false;
          else n = n * 10 + static_cast<unsigned>(c - '0');
        }
        // In 2.1.205-beta the third part is not a number, so the result is 2, 1 and
        // offers_fast_mode finds it too short.
        if (!digits) break;
        numbers.push_back(n);
        if (dot == std::string_view::npos) break;
        word.remove_prefix(dot + 1);
      }
      return numbers;
    }
    if (end == std::string_view::npos) break;
    printed.remove_prefix(end + 1);
  }
  return numbers;
}

// The first part that differs decides: 2.2 passes at the second part and 2.1.204 fails at the
// third. A version that ends while still equal, such as 2.1, is refused, and so is an empty list.
// Parts after the third are not looked at.
bool offers_fast_mode(const std::vector<unsigned long long>& version) {
  for (size_t i = 0; i < kFastSince.size(); ++i) {
    if (i >= version.size()) return false;
    if (version[i] != kFastSince[i]) return version[i] > kFastSince[i];
  }
  return true;
}

// A failed help run is an error because the choices rest on that text, while a failed version run
// only leaves out the fast option.
Result<std::vector<ConfigOption>> claude_options(const AgentDef& def, const std::string& program, const Json& choices,
                                                 const BoundedRunner& run) {
  Result<ChildOutput> help = run(program, {"--help"}, 5s);
  if (!help || !help->succeeded())
    return fail(std::string(errors::kReadFeaturesPrefix) + std::string(def.name) + errors::kReadFeaturesSuffix);
  const std::string& help_text = help->out;
  const Json settings = claude_settings();

  // The user's choice outranks the environment, which outranks the settings file. If all three are
  // silent, the model option has an empty value and neither effort nor fast is offered.
  std::optional<std::string> current = chosen_model(choices);
  if (!current) current = env_non_empty("ANTHROPIC_MODEL");
  if (!current)
    if (const std::string* m = text_member(settings, "model")) current = *m;

  std::vector<ConfigOptionValue> models;
  for (const ClaudeAlias& alias : kClaudeAliases) {
    // This alias is offered only if the help text shows it in quotes; the others are offered
    // whatever the text says.
    if (alias.value == "fable" && !holds_text(help_text, "'fable'")) continue;
    models.push_back({std::string(alias.value), std::string(alias.name)});
  }
  // Keeps the current model among the choices even when it is a full id that no alias equals.
  if (current && !has_value(models, *current)) models.push_back({*current, claude_model_name(*current)});
  std::vector<ConfigOption> out;
  out.push_back(config_option_select_new("model", "Model", "model", current.value_or(""), std::move(models)));

  const size_t effort_flag = help_text.find("--effort");
  if (current && effort_flag != std::string::npos) {
    bool model_has_effort = *current == "opus" || *current == "sonnet" || *current == "fable";
    for (std::string_view pattern : kEffortPatterns)
      model_has_effort = model_has_effort || holds_text(*current, pattern);
    if (model_has_effort) {
      // Skips the 8 characters of --effort and stops at the next option, so that level words in
      // other options' descriptions do not count. With no later option the length is npos and the
      // section runs to the end of the text.
      const size_t start = effort_flag + 8;
      const size_t next = help_text.find("--", start);
      std::string_view section =
          std::string_view(help_text).substr(start, next == std::string::npos ? next : next - start);
      std::vector<ConfigOptionValue> levels;
      for (std::string_view level : kClaudeEfforts) {
        if (level == "xhigh" && holds_text(*current, "4-6")) continue;
        if (holds_text(section, level)) levels.push_back({std::string(level), effort_label(level)});
      }
      if (!levels.empty()) {
        std::string value;
        const std::string* chosen = text_member(choices, "effort");
        const std::string* configured = text_member(settings, "effortLevel");
        // A chosen effort counts only if this model offers it. The value has to be settled before
        // levels is moved into the option.
        if (chosen && has_value(levels, *chosen)) value = *chosen;
        else if (configured) value = *configured;
        out.push_back(config_option_select_new("effort", "Effort", "thought_level", value, std::move(levels)));
      }
    }
  }

  bool fast_model = current && *current == "opus";
  for (std::string_view pattern : kFastPatterns) fast_model = fast_model || (current && holds_text(*current, pattern));
  bool forbidden = false;
  for (const char* name : kFastForbidders) forbidden = forbidden || env(name) == "1";
  if (fast_model && !forbidden) {
    // Asked last, so that the program is run a second time only for a model that could be fast.
    Result<ChildOutput> version = run(program, {"--version"}, 5s);
    if (version && offers_fast_mode(version_numbers(version->out))) {
      bool value = bool_member(choices, "fast").value_or(bool_member(settings, "fastMode").value_or(false));
      out.push_back(fast_option(value));
    }
  }
  return out;
}

// --- Codex -------------------------------------------------------------------

Result<fs::path> codex_home() {
  // An unknown folder is an error here, unlike in claude_settings.
  if (auto dir = env_non_empty("CODEX_HOME")) return fs::path(*dir);
  if (auto home = env_non_empty("HOME")) return fs::path(*home) / ".codex";
  return fail(errors::kCodexHomeUnknown);
}

struct CodexConfig {
  std::optional<std::string> model;
  std::optional<std::string> model_reasoning_effort;
  std::optional<std::string> service_tier;
};

// A file that cannot be read or parsed gives a config with nothing set, so the models can still be
// offered.
CodexConfig codex_config(const fs::path& home) {
  CodexConfig config;
  Result<std::string> text = read_file_in_shared_folder(home / "config.toml", kMaxFileBytes);
  if (!text) return config;
  toml::table document;
  try {
    document = toml::parse(*text);
  } catch (const toml::parse_error&) {
    return config;
  }
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    if (auto value = document[key].value<std::string>()) return *value;
    return std::nullopt;
  };
  config.model = text_of("model");
  config.model_reasoning_effort = text_of("model_reasoning_effort");
  config.service_tier = text_of("service_tier");
  return config;
}

// codex_model_list returns no list that fails this, and its callers rely on that when they
// dereference the models array.
bool is_model_list(const Json& value) { return array_member(value, "models") != nullptr; }

Result<std::vector<ConfigOption>> codex_options(const std::string& program, const Json& choices,
                                                const BoundedRunner& run) {
  Result<fs::path> home = codex_home();
  if (!home) return home.failure();
  const CodexConfig config = codex_config(*home);
  Result<Json> list = codex_model_list(program, run);
  if (!list) return list.failure();
  // models and current_element point into list, which must therefore stay alive and unchanged
  // until the end.
  const Json& models = *array_member(*list, "models");

  std::optional<std::string> current = chosen_model(choices);
  if (!current) current = config.model;

  std::vector<ConfigOptionValue> values;
  const Json* current_element = nullptr;
  for (const Json& element : models) {
    const std::string* slug = text_member(element, "slug");
    if (!slug) continue;
    // Remembered before the visibility test, so that a hidden model in use still gets its display
    // name, effort levels and fast option. Of several equal slugs the first counts.
    if (current && *slug == *current && !current_element) current_element = &element;
    const std::string* visibility = text_member(element, "visibility");
    if (!visibility || *visibility != "list") continue;
    const std::string* display = text_member(element, "display_name");
    values.push_back({*slug, display ? *display : *slug});
  }
  if (current && !has_value(values, *current)) {
    const std::string* display = current_element ? text_member(*current_element, "display_name") : nullptr;
    values.push_back({*current, display ? *display : *current});
  }
  std::vector<ConfigOption> out;
  out.push_back(config_option_select_new("model", "Model", "model", current.value_or(""), std::move(values)));
  // Without an entry for the current model its levels and tiers are unknown, so the model is the
  // only option.
  if (!current_element) return out;

  std::vector<ConfigOptionValue> levels;
  if (const Json* supported = array_member(*current_element, "supported_reasoning_levels"))
    for (const Json& level : *supported)
      if (const std::string* effort = text_member(level, "effort")) levels.push_back({*effort, effort_label(*effort)});
  if (!levels.empty()) {
    std::string value;
    const std::string* chosen = text_member(choices, "effort");
    const std::string* fallback = text_member(*current_element, "default_reasoning_level");
    // The chosen and the configured effort count only if the model has that level. With levels low
    // and high, a chosen xhigh gives way to a configured high, and failing both the model's own
    // default is used.
    if (chosen && has_value(levels, *chosen)) value = *chosen;
    else if (config.model_reasoning_effort && has_value(levels, *config.model_reasoning_effort))
      value = *config.model_reasoning_effort;
    else if (fallback) value = *fallback;
    out.push_back(config_option_select_new("effort", "Effort", "thought_level", value, std::move(levels)));
  }

  bool fast = false;
  // Either list can announce the faster tier: service_tiers holds objects with an id,
  // additional_speed_tiers plain strings.
  if (const Json* tiers = array_member(*current_element, "service_tiers"))
    for (const Json& tier : *tiers)
      if (const std::string* id = text_member(tier, "id")) fast = fast || *id == "fast" || *id == "priority";
  if (const Json* speeds = array_member(*current_element, "additional_speed_tiers"))
    for (const Json& speed : *speeds)
      fast = fast || (speed.is_string() && speed.get_ref<const std::string&>() == "fast");
  if (fast) {
    const bool configured = config.service_tier == "fast" || config.service_tier == "priority";
    out.push_back(fast_option(bool_member(choices, "fast").value_or(configured)));
  }
  return out;
}

}  // namespace

// Raising the first letter would turn xhigh into Xhigh, so it has a label of its own. Other
// levels, including ones not known here, are just capitalised.
std::string effort_label(std::string_view effort) {
  if (effort == "xhigh") return "Extra High";
  return upper_first(effort);
}

// An id other than codex takes the Claude path, so callers should ask only for agents that one of
// the two suits.
Result<std::vector<ConfigOption>> agent_config_options(const AgentDef& def, const std::string& program,
                                                       const Json& choices, const BoundedRunner& run) {
  if (def.id == "codex") return codex_options(program, choices, run);
  return claude_options(def, program, choices, run);
}

// The model is skipped because agent_command_args takes it as a parameter of its own. On failure
// args may already hold the arguments of earlier choices, so the caller must not start the agent
// with it.
Status agent_options_to_args(std::string_view agent_id, std::vector<std::string>& args, const Json& choices,
                             const std::vector<ConfigOption>& options) {
  if (!choices.is_object()) return {};
  for (const auto& [name, value] : choices.items()) {
    if (name == "model") continue;
    const ConfigOption* option = nullptr;
    for (const ConfigOption& o : options)
      if (o.id == name) option = &o;
    if (!option) return fail(errors::kOptionUnknownPrefix + name + errors::kOptionUnknownSuffix);
    // Has to come before the typed reads below, which throw if the JSON value is of another type.
    if (!config_option_accepts(*option, value))
      return fail(errors::kOptionUnknownPrefix + name + errors::kOptionValueSuffix);
    if (agent_id == "codex" && name == "fast") {
      // Off is written out too, so that a faster tier set in config.toml does not stay in force.
      args.insert(args.end(), {"-c", value.get<bool>() ? R"(service_tier="fast")" : R"(service_tier="default")"});
    } else if (agent_id == "codex" && name == "effort") {
      // The JSON form brings its own quotes, which TOML also reads as a string: high becomes
      // model_reasoning_effort="high".
      args.insert(args.end(), {"-c", "model_reasoning_effort=" + dump_json(value)});
    } else if (agent_id == "claude" && name == "fast") {
      Json settings = Json::object();
      settings["fastMode"] = value;
      args.insert(args.end(), {"--settings", dump_json(settings)});
    } else if (agent_id == "claude" && name == "effort") {
      args.insert(args.end(), {"--effort", value.get<std::string>()});
    } else {
      return fail(errors::kOptionUnsupported + name);
    }
  }
  return {};
}

// The program's own answer comes first. No program, a failed run or output without a models array
// all lead to the cache file in the Codex folder, and only that second step reports errors.
Result<Json> codex_model_list(const std::optional<std::string>& program, const BoundedRunner& run) {
  if (program) {
    Result<ChildOutput> printed = run(*program, {"debug", "models"}, 10s);
    if (printed && printed->succeeded()) {
      Result<Json> list = parse_json(printed->out);
      if (list && is_model_list(*list)) return list;
    }
  }
  Result<fs::path> home = codex_home();
  if (!home) return home.failure();
  Result<std::string> text = read_file_in_shared_folder(*home / "models_cache.json", kMaxFileBytes);
  if (!text) return fail(errors::kCodexModelsMissing);
  Result<Json> list = parse_json(*text);
  if (!list || !is_model_list(*list)) return fail(errors::kCodexModelsInvalid);
  return list;
}

// Gives an empty list, not an error, when no model list can be had. Keeps the first 4 visible
// slugs in list order.
std::vector<std::string> codex_fallback_models(const std::optional<std::string>& program, const BoundedRunner& run) {
  std::vector<std::string> slugs;
  Result<Json> list = codex_model_list(program, run);
  if (!list) return slugs;
  for (const Json& element : *array_member(*list, "models")) {
    const std::string* visibility = text_member(element, "visibility");
    const std::string* slug = text_member(element, "slug");
    if (visibility && slug && *visibility == "list") slugs.push_back(*slug);
    if (slugs.size() == 4) break;
  }
  return slugs;
}

}  // namespace zarp::agent
