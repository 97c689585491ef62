// `plugin:opener|*`: links and files handed to the desktop.
//   open_url {url}                 → URL scope check, then xdg-open
//   reveal_item_in_dir {paths}     → the file manager (FileManager1 over
//                                    D-Bus), else xdg-open of the parent folder
#include "launch.h"
#include "op_args.h"
#include "path_text.h"
#include "shell_app.h"
#include "shell_errors.h"
#include "shell_ops.h"

#include <gio/gio.h>

namespace zarp::shell {
namespace {

// A launcher set in the configuration replaces launch_detached. A returned string is the failure
// text; nullopt means success.
std::optional<std::string> run_launch(const ShellApp& app, const std::vector<std::string>& argv) {
  return app.config.launch ? app.config.launch(argv) : launch_detached(argv);
}

// State of one reveal while it waits on D-Bus. The responder is shared so the answer can come
// after run_opener_op has returned; the app is held weakly so a pending call does not keep it
// alive.
struct Reveal {
  std::weak_ptr<ShellApp> app;
  std::shared_ptr<Responder> responder;
  std::vector<std::string> paths;
};

// Opens the folder of the first path alone: for /a/x.txt and /b/y.txt that is /a. front() relies
// on reveal_paths having refused an empty list. With the app gone there is nothing to launch from,
// and the call is simply resolved.
void reveal_fallback(Reveal* reveal) {
  auto app = reveal->app.lock();
  if (!app) return reveal->responder->resolve(Json());
  auto failure = run_launch(*app, {"xdg-open", path_dirname(reveal->paths.front())});
  if (failure) reveal->responder->reject_text(*failure);
  else reveal->responder->resolve(Json());
}

// Takes back the ownership that on_bus released, so the Reveal is freed on every return.
void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    reveal->responder->resolve(Json());
    return;
  }
  // A null reply comes with an error set, for instance when no file manager owns the name or the
  // 5000 ms run out.
  g_error_free(error);
  reveal_fallback(reveal.get());
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return reveal_fallback(reveal.get());
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& p : reveal->paths) {
    gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    // A path that cannot be turned into a URI is left out; g_free accepts the null.
    if (uri) g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
  }
  // g_variant_new consumes the builder, and release() passes the Reveal on to on_show_items, which
  // must run to free it.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_show_items, reveal.release());
  g_object_unref(bus);
}

// A single "path" wins over "paths" when both are present. One relative or missing entry fails the
// whole request.
Result<std::vector<std::string>> reveal_paths(const Call& call) {
  std::vector<std::string> paths;
  if (call.args.contains("path")) paths.push_back(ZARP_TRY(arg_string(call, "path")));
  else paths = ZARP_TRY(arg_strings(call, "paths"));
  if (paths.empty()) return fail(std::string(errors::kNoPaths));
  for (auto& p : paths) {
    if (!path_is_absolute(p) || !g_file_test(p.c_str(), G_FILE_TEST_EXISTS))
      return fail(format_text(errors::kPathMissing, {p}));
    p = path_normalize(p);
  }
  return paths;
}

}  // namespace

std::optional<std::string> open_on_desktop(const ShellApp& app, const std::string& url) {
  if (app.config.opener_url_check)
    if (auto refusal = app.config.opener_url_check(url)) return refusal;
  return run_launch(app, {"xdg-open", url});
}

bool run_opener_op(ShellApp& app, std::string_view op, Call& call) {
  if (op == "open_url") {
    auto url = arg_string(call, "url");
    if (!url) return call.responder->reject_text(url.error()), true;
    auto failure = open_on_desktop(app, url.value());
    if (failure) call.responder->reject_text(*failure);
    else call.responder->resolve(Json());
  } else if (op == "reveal_item_in_dir") {
    auto paths = reveal_paths(call);
    if (!paths) return call.responder->reject_text(paths.error()), true;
    // The answer comes later from the callbacks; returning true only says that the operation was
    // recognised.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus,
              new Reveal{app.weak_from_this(), call.responder, std::move(paths).value()});
  } else {
    return false;
  }
  return true;
}

}  // namespace zarp::shell
