/*
 * Builds the functions through which the plugin host drives its web views. They share one
 * WebkitPluginViews and reach the views on the main thread: through on_main() when the caller
 * needs the result, through post_to_main when it does not. Requests from a page go the other way,
 * through the callbacks of handlers_for() into the host that attach_plugin_host() has set. The
 * labels map mirrors the views map under a mutex, so that asking whether a view exists needs no
 * trip to the main thread.
 */
#include "zarp/plugin_webview/webkit_plugin_engine.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>

#include "zarp/plugin_webview/plugin_bridge.h"
#include "zarp/plugin_webview/plugin_scheme.h"
#include "zarp/plugin_webview/process_limits.h"
#include "zarp/plugin_webview/web_process_sandbox.h"
#include "zarp/plugin_webview/webkit_plugin_view.h"

namespace zarp::plugin_webview {

namespace {
// Longest waits of a caller off the main thread: building a view gets kBuildLimit, the other
// on_main() steps kStepLimit.
constexpr std::chrono::seconds kBuildLimit{5};
constexpr std::chrono::seconds kStepLimit{2};
}  // namespace

class WebkitPluginViews {
 public:
  explicit WebkitPluginViews(WebkitEngineServices services) : services(std::move(services)) {}

  // Runs `step` on the main thread (at once when already there) and waits
  // for its value at most `limit`; nothing when it did not come in time.
  template <typename T>
  std::optional<T> on_main(std::function<T()> step, std::chrono::milliseconds limit) {
    // Posting and waiting here would block the very thread that has to run the step.
    if (g_main_context_is_owner(g_main_context_default())) return step();
    // Shared with the posted task, which may still run after a timeout and set a value nobody
    // reads; for the same reason steps must own what they capture.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    services.post_to_main([promise, step = std::move(step)] { promise->set_value(step()); });
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  // Main thread only.
  WebkitPluginView* find(const std::string& label) {
    auto it = views.find(label);
    return it == views.end() ? nullptr : it->second.get();
  }

  WebkitEngineServices services;
  // Not owned, and atomic because background threads read it. While it is null, scheme requests
  // get a 503 and bridge messages plugin_dev_session_closed.
  std::atomic<PluginWebviews*> host{nullptr};
  std::map<std::string, std::unique_ptr<WebkitPluginView>> views;  // main thread only
  std::mutex labels_mutex;
  std::map<std::string, bool> labels;  // the views that exist, for any thread
};

namespace {

// The callbacks hold the views weakly: the views own them through each WebkitPluginView, so a
// shared pointer would close a cycle and keep everything alive. Each callback locks the pointer
// anew when it runs.
PluginViewHandlers handlers_for(const std::shared_ptr<WebkitPluginViews>& views, const std::string& label,
                                bool sandboxed) {
  PluginViewHandlers handlers;
  handlers.process_extension_dir = views->services.process_extension_dir;
  handlers.sandboxed = sandboxed;
  std::weak_ptr<WebkitPluginViews> weak = views;
  handlers.scheme = [weak, label](std::string_view method, std::string_view uri) {
    auto v = weak.lock();
    PluginWebviews* host = v ? v->host.load() : nullptr;
    if (host == nullptr) return SchemeResponse{503, {}, ""};
    return serve_plugin_scheme(*host, method, uri, label);
  };
  handlers.bridge = [weak, label](std::string message, std::function<void(Result<std::string>)> reply) {
    auto v = weak.lock();
    if (!v || v->host.load() == nullptr) return reply(fail("plugin_dev_session_closed"));
    // The bridge may wait on the main thread (the caller's address): never here.
    v->services.background([weak, label, message = std::move(message), reply = std::move(reply)] {
      auto views = weak.lock();
      if (!views) return;
      // The lambda called on the spot gives ZARP_TRY a function to return from, so a parse error,
      // a missing "request" and a failure of the bridge all land in `answer` and reach the page.
      Result<std::string> answer = [&]() -> Result<std::string> {
        const Json body = ZARP_TRY(parse_json(message));
        if (!body.is_object() || !body.contains("request")) return fail("plugin_dev_invalid_request");
        const BridgeRequest request = ZARP_TRY(read_bridge_request(body["request"]));
        return dump_json(ZARP_TRY(plugin_bridge(*views->host.load(), label, request)));
      }();
      views->services.post_to_main([reply, answer = std::move(answer)] { reply(answer); });
    });
  };
  return handlers;
}

}  // namespace

void attach_plugin_host(WebkitPluginViews& views, PluginWebviews& host) { views.host = &host; }

WebkitEngine webkit_plugin_engine(WebkitEngineServices services) {
  auto views = std::make_shared<WebkitPluginViews>(std::move(services));
  PluginViewEngine e;
  // Two levels of result: the outer one fails when no view is kept, the inner Status is the
  // outcome of apply_webkit_policy() for a view that is stored and listed. After an inner failure
  // the label is still in use until it is closed.
  e.open = [views](const std::string& label, const std::string& page) -> Result<Status> {
    // A view built after the caller stopped waiting is not kept: nobody
    // would ever close it.
    struct Handover {
      std::mutex mutex;
      bool abandoned = false;
    };
    auto handover = std::make_shared<Handover>();
    // Asked here, off the main thread: the first ask runs bubblewrap.
    const bool sandboxed = web_process_sandbox_support().usable;
    auto built = views->on_main<Result<Status>>(
        [views, label, page, handover, sandboxed]() -> Result<Status> {
          // A second view under the same label would replace, and so destroy, the first.
          if (views->find(label) != nullptr) return fail(std::string(errors::kWebviewFailed));
          auto opened = WebkitPluginView::open(label, page, handlers_for(views, label, sandboxed));
          if (!opened.ok()) return opened.failure();
          // Held over both the check and the store, so a caller that gives up sees either a
          // finished store or none. If the step runs six seconds after the call, against a limit
          // of five, `abandoned` is set and `opened` destroys the view here, on the main thread.
          std::lock_guard handing(handover->mutex);
          if (handover->abandoned) return fail(std::string(errors::kWebviewFailed));
          views->views[label] = std::move(opened->first);
          // Taken inside the handover lock, in the same order as on the caller's side below;
          // opposite orders could deadlock.
          std::lock_guard lock(views->labels_mutex);
          views->labels[label] = true;
          return opened->second;
        },
        kBuildLimit);
    if (built) return *built;
    bool stored = false;
    {
      std::lock_guard handing(handover->mutex);
      handover->abandoned = true;
      std::lock_guard lock(views->labels_mutex);
      stored = views->labels.erase(label) > 0;
    }
    // Stored between the deadline and the lock above: closed unseen.
    if (stored) views->services.post_to_main([views, label] { views->views.erase(label); });
    return fail(std::string(errors::kWebviewFailed));
  };
  e.navigate = [views](const std::string& label, const std::string& address) -> Status {
    auto done = views->on_main<Status>(
        [views, label, address]() -> Status {
          WebkitPluginView* view = views->find(label);
          if (view == nullptr) return fail(std::string(errors::kNavigationFailed));
          return view->navigate(address);
        },
        kStepLimit);
    return done ? *done : Status(fail(std::string(errors::kNavigationFailed)));
  };
  e.close = [views](const std::string& label) {
    (void)views->on_main<bool>(
        [views, label] {
          {
            // The label goes first, so exists() and the script functions refuse it while the view
            // is still being taken down.
            std::lock_guard lock(views->labels_mutex);
            views->labels.erase(label);
          }
          // The process is the view's alone (its own context): ended at once.
          if (WebkitPluginView* view = views->find(label)) view->terminate_web_process();
          return views->views.erase(label) > 0;
        },
        kStepLimit);
  };
  e.kill_process = [views](const std::string& label) {
    (void)views->on_main<bool>(
        [views, label] {
          WebkitPluginView* view = views->find(label);
          if (view != nullptr) view->terminate_web_process();
          return view != nullptr;
        },
        kStepLimit);
  };
  e.exists = [views](const std::string& label) {
    std::lock_guard lock(views->labels_mutex);
    return views->labels.contains(label);
  };
  // ok() means queued, not run: the view can close between the label check and the posted task, so
  // the task looks it up again.
  e.run_script = [views](const std::string& label, const std::string& script) -> Status {
    {
      std::lock_guard lock(views->labels_mutex);
      if (!views->labels.contains(label)) return fail(std::string(errors::kSessionClosed));
    }
    views->services.post_to_main([views, label, script] {
      if (WebkitPluginView* view = views->find(label))
        webkit_web_view_evaluate_javascript(view->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    });
    return ok();
  };
  e.evaluate = [views](const std::string& label, const std::string& script, std::function<void()> done) -> Status {
    {
      std::lock_guard lock(views->labels_mutex);
      if (!views->labels.contains(label)) return fail(std::string(errors::kSessionClosed));
    }
    views->services.post_to_main([views, label, script, done = std::move(done)] {
      WebkitPluginView* view = views->find(label);
      if (view == nullptr) return;
      // On the heap because WebKit finishes after this task has returned. The completion callback
      // calls it whether the script worked or failed, then deletes it.
      auto* finished = new std::function<void()>(done);
      webkit_web_view_evaluate_javascript(
          view->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
          +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* callback = static_cast<std::function<void()>*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value != nullptr) g_object_unref(value);
            g_clear_error(&error);
            (*callback)();
            delete callback;
          },
          finished);
    });
    return ok();
  };
  // The program's own windows live in the shell's web context, never in a
  // plugin view's process: only plugin views can share one.
  e.window_labels = [views] {
    std::lock_guard lock(views->labels_mutex);
    std::vector<std::string> out;
    for (const auto& [label, present] : views->labels) out.push_back(label);
    return out;
  };
  e.sample = [views](const std::string& label) -> Result<ProcessSample> {
    // Three outcomes: no value when the main thread did not answer in time, a null pointer when
    // there is no such view, else the view's WebProcess, which the shared pointer keeps alive even
    // if the view closes during the walk.
    auto process = views->on_main<std::shared_ptr<WebProcess>>(
        [views, label]() -> std::shared_ptr<WebProcess> {
          WebkitPluginView* view = views->find(label);
          return view != nullptr ? view->web_process() : nullptr;
        },
        kStepLimit);
    if (!process) return fail(std::string(errors::kProcessTimeout));
    if (*process == nullptr) return fail(std::string(errors::kProcessUnavailable));
    // Off the main thread: finding a sandboxed process walks /proc.
    return sample_process(ZARP_TRY((*process)->id()));
  };
  // Does not wait: `reply` runs from the posted task, with nothing for an unknown label and an
  // empty string for a view without an address.
  e.current_url = [views](const std::string& label, std::function<void(std::optional<std::string>)> reply) {
    views->services.post_to_main([views, label, reply = std::move(reply)] {
      WebkitPluginView* view = views->find(label);
      reply(view != nullptr ? std::optional<std::string>(view->current_uri()) : std::nullopt);
    });
  };
  e.emit_to_main = views->services.emit_to_main;
  e.post_to_main = views->services.post_to_main;
  e.background = views->services.background;
  e.surfaces_update = views->services.surfaces_update;
  return {std::move(e), views};
}

}  // namespace zarp::plugin_webview
