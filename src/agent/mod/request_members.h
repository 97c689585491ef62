// Readers of the members that the chat's model-call requests share.
#pragma once

#include "zarp/agent/byok/settings.h"
#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/base/result.h"

namespace zarp::agent::mod {

// `modelOptions`: an object of option id to value; null is refused like any
// other type (absent means the empty object).
inline Result<Json> model_options_read(const Json& value) {
  if (!value.is_object()) return fail(invalid_type_text(value, "a map"));
  return value;
}

// `arguments` of a tool call: any JSON value, null included.
inline Result<Json> any_value_read(const Json& value) { return value; }

inline Result<byok::ByokEndpoint> endpoint_read(const Json& value) { return byok::byok_endpoint_from_json(value); }

}  // namespace zarp::agent::mod
