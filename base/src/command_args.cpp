/*
 * Looks up one argument of a command and words the errors for bad arguments. When the lookup
 * fails, its reason is wrapped in a text that names both the key and the command, so the caller
 * can pass it on as it is.
 */
#include "zarp/base/command_args.h"

namespace zarp {

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

Result<const Json*> find_arg(std::string_view command, const Json& args, std::string_view key) {
  Result<const Json*> value = find_record_member(args, key);
  if (!value.ok()) return fail(invalid_args_text(command, key, value.error()));
  return value;
}

}  // namespace zarp
