/*
 * Wraps the generic argument readers for the shell's calls, passing the command name along for the
 * failure text; handlers check the Result and reject the call themselves.
 */
#include "op_args.h"

#include "zarp/base/command_args.h"

namespace zarp::shell {

Result<std::string> arg_string(const Call& call, const char* key) {
  return read_arg<std::string>(call.command, call.args, key);
}

Result<std::optional<std::string>> arg_optional_string(const Call& call, const char* key) {
  return read_optional_arg<std::string>(call.command, call.args, key);
}

Result<double> arg_number(const Call& call, const char* key) { return read_arg<double>(call.command, call.args, key); }

Result<std::int64_t> arg_i64(const Call& call, const char* key) {
  return read_arg<std::int64_t>(call.command, call.args, key);
}

Result<std::vector<std::string>> arg_strings(const Call& call, const char* key) {
  return read_arg<std::vector<std::string>>(call.command, call.args, key);
}

// The fallback applies to an absent label; a failed read is returned as a failure.
Result<std::string> arg_label(const Call& call) {
  auto label = ZARP_TRY(arg_optional_string(call, "label"));
  return label.value_or(call.window_label);
}

// Success has no value to send, so the page gets null.
void answer(Call& call, const Status& status) {
  if (status) call.responder->resolve(Json());
  else call.responder->reject_text(status.error());
}

}  // namespace zarp::shell
