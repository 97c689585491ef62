// `plugin:event|*`: the event bus between the core and the pages.
//   listen {event, handler, target?}   → handler (the page's number)
//   unlisten {event, eventId}
//   emit {event, payload?}             → every listener
//   emit_to {target, event, payload?}  → listeners of that label
#include "op_args.h"
#include "shell_app.h"
#include "shell_errors.h"
#include "shell_ops.h"

namespace zarp::shell {
namespace {

Result<std::int64_t> handler_of(const Call& call, const char* key) { return arg_i64(call, key); }

// A target is a label, or {label} / {kind, label}; "any" or absent = none.
std::optional<std::string> target_of(const Call& call) {
  auto it = call.args.find("target");
  if (it == call.args.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_object()) {
    auto label = it->find("label");
    if (label != it->end() && label->is_string()) return label->get<std::string>();
  }
  return std::nullopt;
}

Json payload_of(const Call& call) {
  auto it = call.args.find("payload");
  return it == call.args.end() ? Json() : *it;
}

}  // namespace

bool run_event_op(ShellApp& app, std::string_view op, Call& call) {
  auto& r = *call.responder;
  if (op == "listen") {
    auto event = arg_string(call, "event");
    auto handler = handler_of(call, "handler");
    if (!event) return r.reject_text(event.error()), true;
    if (!handler) return r.reject_text(handler.error()), true;
    auto target = target_of(call);
    app.listeners.push_back(
        Listener{event.value(), call.webview_label, handler.value(), target.value_or(call.webview_label)});
    r.resolve(handler.value());
  } else if (op == "unlisten") {
    auto event = arg_string(call, "event");
    auto id = handler_of(call, "eventId");
    if (!event) return r.reject_text(event.error()), true;
    if (!id) return r.reject_text(id.error()), true;
    std::erase_if(app.listeners, [&](const Listener& l) {
      return l.webview_label == call.webview_label && l.event == event.value() && l.handler == id.value();
    });
    r.resolve(Json());
  } else if (op == "emit" || op == "emit_to") {
    auto event = arg_string(call, "event");
    if (!event) return r.reject_text(event.error()), true;
    std::string target;
    if (op == "emit_to") {
      auto t = target_of(call);
      if (!t)
        return r.reject_text(format_text(errors::kMissingArg, {"target", call.command, call.command, "target"})), true;
      target = *t;
    }
    // Answer first: the emitting page's own listener may run before the answer otherwise.
    r.resolve(Json());
    deliver_event(app, target, event.value(), payload_of(call));
  } else {
    return false;
  }
  return true;
}

}  // namespace zarp::shell
