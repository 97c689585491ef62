// The client a plugin page talks to the host through (served as "/sdk.js").
// Requests go out one at a time in call order, numbered from 1 as they are
// sent; a time-out stops the client for good, since a request whose outcome
// is unknown must never be sent again under a new number.
#include "zarp/plugin_webview/package.h"

namespace zarp::plugin_webview {

// Returns a JavaScript module as one constant text. In it, each request is chained onto `tail`, so
// a transport call starts only after the one before has settled. `tail` swallows failures to keep
// the chain going, while the caller still gets them through `result`. A time-out or close() sets
// `stopped`; requests still waiting then fail before they take a number. Events skip the queue,
// but an error thrown by a handler is reported as a "runtime.log" request and waits its turn like
// the others.
std::string_view client_script() {
  // The limit of 32 counts the running request as well as the waiting ones: with one running and
  // 31 waiting, the next call is refused at once. A slot is freed when its request settles,
  // whether it succeeds or fails.
  static constexpr std::string_view kScript = R"JS(const fail = (code) => Promise.reject(new Error(code));
const text = (error) => String(error && error.message !== undefined ? error.message : error).slice(0, 1000);
export function createPluginClient(transport, options = {}) {
  const timeoutMs = options.timeoutMs ?? 3000;
  let sequence = 0;
  let queued = 0;
  let stopped = false;
  let tail = Promise.resolve();
  const subscriptions = new Set();
  const request = (method, params) => {
    if (stopped) return fail("plugin_session_closed");
    if (queued >= 32) return fail("plugin_queue_full");
    queued += 1;
    const run = async () => {
      if (stopped) throw new Error("plugin_session_closed");
      sequence += 1;
      let timer;
      const expired = new Promise((_, reject) => {
        timer = setTimeout(() => {
          stopped = true;
          reject(new Error("plugin_request_timeout"));
        }, timeoutMs);
      });
      try {
        const answer = await Promise.race([transport({ sequence, method, params }), expired]);
        if (stopped) throw new Error("plugin_session_closed");
        return answer;
      } finally {
        clearTimeout(timer);
      }
    };
    const result = tail.then(run);
    tail = result.catch(() => undefined);
    return result.finally(() => {
      queued -= 1;
    });
  };
  const subscribe = (name, read, handler) => {
    const listener = (event) => {
      const value = read(event);
      if (stopped || value === undefined) return;
      setTimeout(() => {
        Promise.resolve()
          .then(() => handler(value))
          .catch((error) => {
            request("runtime.log", { message: text(error) }).catch(() => undefined);
          });
      }, 0);
    };
    window.addEventListener(name, listener);
    const entry = () => window.removeEventListener(name, listener);
    subscriptions.add(entry);
    return () => {
      entry();
      subscriptions.delete(entry);
    };
  };
  const storage = Object.freeze({
    read: (key) => request("storage.read", { key }),
    write: (key, value, revision) => request("storage.write", { key, value, revision }),
  });
  return Object.freeze({
    storage,
    present: (projection) => request("ui.present", projection),
    ping: () => request("runtime.ping", {}),
    log: (message) => request("runtime.log", { message }),
    onCommand: (handler) =>
      subscribe(
        "zarp-plugin-command",
        (event) => (event.detail && typeof event.detail.command === "string" ? event.detail.command : undefined),
        handler,
      ),
    onWake: (handler) => subscribe("zarp-plugin-wake", () => "deadline", handler),
    close: () => {
      stopped = true;
      for (const entry of subscriptions) entry();
      subscriptions.clear();
    },
  });
}
)JS";
  // The view points at static storage, so it stays valid for the whole run and callers need not
  // copy it.
  return kScript;
}

}  // namespace zarp::plugin_webview
