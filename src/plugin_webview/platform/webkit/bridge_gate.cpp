#include "zarp/plugin_webview/bridge_gate.h"

#include <jsc/jsc.h>

#include <cstring>

#include "zarp/plugin_webview/failure_code.h"
#include "zarp/plugin_webview/plugin_bridge.h"

namespace zarp::plugin_webview {
namespace {

// {"request":} around the request's own text.
constexpr std::size_t kEnvelopeBytes = 12;

// A lower bound of the bytes JSON.stringify gives the value (each UTF-16 unit
// of a string is at least one byte of UTF-8; every value, key and separator
// at least what its shortest form takes), counted until it passes `limit`;
// -1 then. Only plain objects and arrays are walked; typed arrays count as
// their shortest members, any other object as one byte. Every step adds to
// the count, so a cyclic or shared graph ends at the limit too.
constexpr const char* kLowerBoundSource = R"JS((function (value, limit) {
  let total = 0;
  const pending = [value];
  while (pending.length > 0) {
    const v = pending.pop();
    if (typeof v === 'string') {
      total += v.length + 2;
    } else if (v === null || typeof v !== 'object') {
      total += 1;
    } else if (Array.isArray(v)) {
      total += v.length + 1;
      for (let i = 0; i < v.length && total <= limit; i++) pending.push(v[i]);
    } else if (v instanceof String) {
      total += v.length + 2;
    } else if (ArrayBuffer.isView(v)) {
      total += typeof v.length === 'number' ? 5 * v.length + 1 : 1;
    } else if (Object.getPrototypeOf(v) === Object.prototype) {
      total += 2;
      for (const key in v) {
        if (total > limit) break;
        if (!Object.prototype.hasOwnProperty.call(v, key) || v[key] === undefined) continue;
        total += key.length + 3;
        pending.push(v[key]);
      }
    } else {
      total += 1;
    }
    if (total > limit) return -1;
  }
  return total;
}))JS";

bool is_lifecycle_method(JSCValue* message) {
  if (!jsc_value_is_object(message)) return false;
  bool lifecycle = false;
  JSCValue* request = jsc_value_object_get_property(message, "request");
  if (jsc_value_is_object(request)) {
    JSCValue* method = jsc_value_object_get_property(request, "method");
    if (jsc_value_is_string(method)) {
      char* text = jsc_value_to_string(method);
      lifecycle = std::strcmp(text, "runtime.ready") == 0 || std::strcmp(text, "runtime.started") == 0;
      g_free(text);
    }
    g_object_unref(method);
  }
  g_object_unref(request);
  return lifecycle;
}

}  // namespace

BridgeMessageLook look_at_bridge_message(JSCValue* message) {
  JSCContext* js = jsc_value_get_context(message);
  jsc_context_clear_exception(js);
  JSCValue* measure = jsc_context_evaluate(js, kLowerBoundSource, -1);
  JSCValue* bound = measure == nullptr
                        ? nullptr
                        : jsc_value_function_call(measure, JSC_TYPE_VALUE, message, G_TYPE_DOUBLE,
                                                  static_cast<double>(kMaxRequestBytes + kEnvelopeBytes), G_TYPE_NONE);
  // Our own script does not throw; if the engine did (out of memory), the
  // message is not looked at further.
  const bool failed = jsc_context_get_exception(js) != nullptr || bound == nullptr;
  jsc_context_clear_exception(js);
  BridgeMessageLook look;
  look.too_large = failed || !jsc_value_is_number(bound) || jsc_value_to_double(bound) < 0;
  if (!look.too_large) look.lifecycle = is_lifecycle_method(message);
  if (bound != nullptr) g_object_unref(bound);
  if (measure != nullptr) g_object_unref(measure);
  return look;
}

Status BridgeGate::admit(const BridgeMessageLook& look, MonoTime now) {
  if (look.too_large) return code(errors::kMessageTooLarge);
  if (!look.lifecycle && !rate_.admit(now, kRateLimit)) return code(errors::kRateLimit);
  if (unanswered_ >= kMaxBridgeJobs) return code(errors::kRateLimit);
  ++unanswered_;
  return ok();
}

void BridgeGate::finished() {
  if (unanswered_ > 0) --unanswered_;
}

}  // namespace zarp::plugin_webview
