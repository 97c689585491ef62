// A model or model setting offered for an agent's runs, as a select list or
// a switch, and the readers that reduce what the agents describe to it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"

namespace zarp::agent {

struct ConfigOptionValue {
  std::string value;
  std::string name;  // the label
  friend bool operator==(const ConfigOptionValue&, const ConfigOptionValue&) = default;
};

struct ConfigOption {
  std::string id;        // "model" for the model choice
  std::string name;      // the label
  std::string category;  // "model", "thought_level", ...; empty when the agent gave none
  std::string type;      // "select" or "boolean"
  Json current_value;    // JSON text for lists built here; as sent for protocol options
  std::vector<ConfigOptionValue> options;
};

// {"id","name","category","type","currentValue","options":[{"value","name"}]}
std::string config_option_json(const ConfigOption& option);
std::string config_options_json(const std::vector<ConfigOption>& options);

ConfigOption config_option_select_new(std::string id, std::string name, std::string category,
                                      const std::string& current_value, std::vector<ConfigOptionValue> options);

// The fast-mode switch: id "fast", name "Fast", category "model_config".
ConfigOption config_option_fast_new(bool current_value);

// A configuration option sent over the Agent Client Protocol; nothing when
// it is malformed or not a model setting the user should choose here (the
// agent's permission and sandbox settings never are).
std::optional<ConfigOption> config_option_from_acp(const Json& value);

// An entry of a protocol session's available models.
std::optional<ConfigOptionValue> model_entry_from_acp(const Json& value);

// One line of a printed model list: "provider/model" with nothing else on
// the line. Repeats (in `seen`) give nothing; a returned id is added to it.
std::optional<ConfigOptionValue> model_line_parse(std::string_view line, std::set<std::string>& seen);

// Whether `value` may be chosen: a JSON boolean for a switch, else a JSON
// text equal to one of the choices.
bool config_option_accepts(const ConfigOption& option, const Json& value);

}  // namespace zarp::agent
