/*
 * Reduces the settings and models that agents report to ConfigOption and ConfigOptionValue, writes
 * these as JSON, and checks a chosen value against them. The readers answer unusable input with
 * nothing instead of an error, so a caller can skip an entry and go on. Protocol options are
 * filtered first and relabelled afterwards, with grouped choices flattened into one list. The only
 * state kept between calls is the caller's `seen` set, which drops repeated model lines.
 */
#include "zarp/agent/defs/config_option.h"

#include <array>

#include "json_members.h"
#include "zarp/base/record_members.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::agent {

namespace {

using records::Member;
using records::Presence;
using records::write_field;

// Declared ahead because kOptionMembers needs its address, while its body needs kValueMembers.
void write_options(records::ObjectWriter& out, std::string_view key, const ConfigOption& option);

constexpr std::array<Member<ConfigOptionValue>, 2> kValueMembers{{
    {"value", Presence::required, nullptr, write_field<&ConfigOptionValue::value>},
    {"name", Presence::required, nullptr, write_field<&ConfigOptionValue::name>},
}};

// Two members need their own writers: currentValue is already a JSON value of varying type, and
// options is a nested list.
constexpr std::array<Member<ConfigOption>, 6> kOptionMembers{{
    {"id", Presence::required, nullptr, write_field<&ConfigOption::id>},
    {"name", Presence::required, nullptr, write_field<&ConfigOption::name>},
    {"category", Presence::required, nullptr, write_field<&ConfigOption::category>},
    {"type", Presence::required, nullptr, write_field<&ConfigOption::type>},
    {"currentValue", Presence::required, nullptr, records::write_json<&ConfigOption::current_value>},
    {"options", Presence::required, nullptr, write_options},
}};
// A key that would need JSON escaping stops the build here.
static_assert(records::keys_need_no_escaping(kValueMembers) && records::keys_need_no_escaping(kOptionMembers));

void write_options(records::ObjectWriter& out, std::string_view key, const ConfigOption& option) {
  out.key(key);
  out.out += '[';
  for (size_t i = 0; i < option.options.size(); ++i) {
    if (i > 0) out.out += ',';
    records::write_members<ConfigOptionValue>(out.out, kValueMembers, option.options[i]);
  }
  out.out += ']';
}

bool contains(std::string_view haystack, std::string_view word) { return haystack.find(word) != std::string::npos; }

// Groups (objects with their own `options` array) are opened in place.
void flatten_options(const Json& array, std::vector<ConfigOptionValue>& out) {
  for (const Json& item : array) {
    if (!item.is_object()) continue;
    // Tested before "value", so an item with an `options` array counts as a group even if it has a
    // value of its own. The recursion opens groups at every depth and keeps their order.
    if (auto group = item.find("options"); group != item.end() && group->is_array()) {
      flatten_options(*group, out);
      continue;
    }
    const std::string* value = text_member(item, "value");
    if (!value) continue;
    const std::string* name = text_member(item, "name");
    // A choice without a label shows its value: {"value":"a"} gives a/a.
    out.push_back({*value, name ? *name : *value});
  }
}

// Spelled out as ASCII ranges so that the result does not depend on the locale and bytes above 127
// are refused.
bool is_provider_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string config_option_json(const ConfigOption& option) {
  std::string out;
  records::write_members<ConfigOption>(out, kOptionMembers, option);
  return out;
}

std::string config_options_json(const std::vector<ConfigOption>& options) {
  std::string out = "[";
  for (size_t i = 0; i < options.size(); ++i) {
    if (i > 0) out += ',';
    records::write_members<ConfigOption>(out, kOptionMembers, options[i]);
  }
  return out + "]";
}

// The current value is stored as given, without checking that it is among the options.
ConfigOption config_option_select_new(std::string id, std::string name, std::string category,
                                      const std::string& current_value, std::vector<ConfigOptionValue> options) {
  return {std::move(id), std::move(name), std::move(category), "select", Json(current_value), std::move(options)};
}

std::optional<ConfigOption> config_option_from_acp(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const std::string* category_member = text_member(value, "category");
  const std::string category = category_member ? *category_member : std::string();
  const std::string* id = text_member(value, "id");
  if (!id) return std::nullopt;
  const std::string* name_member = text_member(value, "name");
  const std::string name = name_member ? *name_member : *id;

  // The space keeps a word from matching across the end of the id and the start of the name.
  const std::string haystack = calendar::unicode_lower(*id + " " + name);
  // Runs before the tests that accept an option, so an id like "sandbox_model" is refused even
  // when its category is "model".
  for (std::string_view word : {"permission", "sandbox", "approval", "autonomy"})
    if (contains(haystack, word)) return std::nullopt;
  const bool effort = category == "thought_level" || contains(haystack, "effort") || contains(haystack, "reasoning");
  const bool model = category == "model" || *id == "model";
  const bool fast = contains(haystack, "fast") || contains(haystack, "speed") || contains(haystack, "service_tier");
  const bool context = contains(haystack, "context");
  // Comes after the matches but overrides them: an option in category "mode" is refused even if
  // its id is "model".
  if (category == "mode") return std::nullopt;
  // The category "model_config" is enough by itself; others need a matching id, category or word.
  if (!(model || effort || fast || context || category == "model_config")) return std::nullopt;

  const std::string* type = text_member(value, "type");
  if (!type || (*type != "boolean" && *type != "select")) return std::nullopt;
  auto current = value.find("currentValue");
  // Only presence is required; the value's type is not compared with the option's type.
  if (current == value.end()) return std::nullopt;
  std::vector<ConfigOptionValue> options;
  // A missing list is no reason to refuse. A select then has no choices, and config_option_accepts
  // turns down every value for it.
  if (auto list = value.find("options"); list != value.end() && list->is_array()) flatten_options(*list, options);

  ConfigOption out{*id, name, category, *type, *current, std::move(options)};
  // The model test comes first, so id "model" with name "Reasoning model" becomes id "model", name
  // "Model", category "thought_level". Options that are not the model choice keep the agent's id,
  // and a select about speed keeps its name too.
  if (model) {
    out.id = "model";
    out.name = "Model";
    if (effort) out.category = "thought_level";
  } else if (effort) {
    out.name = "Effort";
    out.category = "thought_level";
  } else if (*type == "boolean" && fast) {
    out.name = "Fast";
  }
  return out;
}

std::optional<ConfigOptionValue> model_entry_from_acp(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const std::string* id = text_member(value, "modelId");
  const std::string* name = text_member(value, "name");
  // Both texts are required here; unlike in flatten_options, the id does not stand in for a
  // missing name.
  if (!id || !name) return std::nullopt;
  return ConfigOptionValue{*id, *name};
}

std::optional<ConfigOptionValue> model_line_parse(std::string_view line, std::set<std::string>& seen) {
  std::string_view trimmed = calendar::trim_unicode_white_space(line);
  size_t slash = trimmed.find('/');
  // Both sides of the first slash must be non-empty: in "openai/" the slash is at 6 and the size
  // is 7, so it is refused. Later slashes belong to the model part.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= trimmed.size()) return std::nullopt;
  for (char c : trimmed.substr(0, slash))
    if (!is_provider_char(c)) return std::nullopt;
  // Refuses white space and control characters anywhere in the line, which drops prose such as
  // "see a/b here" and lines with terminal colour codes.
  for (size_t pos = 0; pos < trimmed.size();) {
    calendar::DecodedChar c = calendar::decode_utf8_at(trimmed, pos);
    if (calendar::is_unicode_white_space(c.code_point) || c.code_point < 32 ||
        (c.code_point >= 127 && c.code_point <= 159))
      return std::nullopt;
    pos += c.length;
  }
  std::string id(trimmed);
  // Recorded only after every check has passed, so a refused line never enters the set.
  if (!seen.insert(id).second) return std::nullopt;
  return ConfigOptionValue{id, id};
}

bool config_option_accepts(const ConfigOption& option, const Json& value) {
  if (option.type == "boolean") return value.is_boolean();
  // Has to precede the loop, since get_ref throws when the JSON value is not a text.
  if (!value.is_string()) return false;
  for (const ConfigOptionValue& choice : option.options)
    if (choice.value == value.get_ref<const std::string&>()) return true;
  return false;
}

ConfigOption config_option_fast_new(bool current_value) {
  // The choices stay empty because config_option_accepts does not look at them for a boolean.
  return {"fast", "Fast", "model_config", "boolean", Json(current_value), {}};
}

}  // namespace zarp::agent
