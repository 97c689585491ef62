// Reading the arguments of the shell's operations; failures name the key.
#pragma once

#include "zarp/base/result.h"
#include "zarp/shell/shell.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarp::shell {

Result<std::string> arg_string(const Call& call, const char* key);
Result<std::optional<std::string>> arg_optional_string(const Call& call, const char* key);
Result<double> arg_number(const Call& call, const char* key);
Result<std::int64_t> arg_i64(const Call& call, const char* key);
Result<std::vector<std::string>> arg_strings(const Call& call, const char* key);
// The label the call names under "label", or the calling window's own.
Result<std::string> arg_label(const Call& call);

// Answers the call with the value or the failure text.
template <typename T>
void answer(Call& call, const Result<T>& result) {
  if (result) call.responder->resolve(Json(result.value()));
  else call.responder->reject_text(result.error());
}
void answer(Call& call, const Status& status);

}  // namespace zarp::shell
