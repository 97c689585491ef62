/*
 * Connects the plugin commands of the front end to the functions of plugin_webview. Handlers read
 * and check the arguments, add the label of the calling window or webview, and translate the
 * result into JSON. Commands registered for the main thread answer directly, while the blocking
 * ones copy their arguments into a job. The same host is shared by all of them. Many commands also
 * carry the workspace epoch and context, which are passed on for the plugin functions to judge;
 * nothing here compares them.
 */
#include "zarp/commands/plugin_commands.h"

#include "zarp/base/command_args.h"
#include "zarp/plugin_webview/dev_commands.h"
#include "zarp/plugin_webview/dev_reload.h"
#include "zarp/plugin_webview/local_commands.h"
#include "zarp/plugin_webview/official_commands.h"
#include "zarp/plugin_webview/plugin_bridge.h"

namespace zarp::commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Kind;
namespace pw = plugin_webview;

namespace {

// Parses the text so that the front end gets a structure and not a string holding JSON: the text
// {"a":1} becomes an object with a member a. A failed call keeps its own failure and nothing is
// parsed.
Result<Json> as_json(Result<std::string> text) {
  if (!text.ok()) return text.failure();
  return parse_json(*text);
}

// For calls that have no result to show: success becomes JSON null and a failure is passed on.
Result<Json> as_null(Status status) {
  if (!status.ok()) return status.failure();
  return Json(nullptr);
}

// The two values that tie a request to a workspace state; they are read together and handed on as
// a pair.
struct Scoped {
  std::uint64_t epoch = 0;
  std::string context;
};

// Both arguments are required. The epoch is read first, so if both are missing the failure names
// that one.
Result<Scoped> read_scoped(CommandCall& call) {
  Scoped s;
  s.epoch = ZARP_TRY(read_arg<std::uint64_t>(call.name(), call.args(), "workspaceEpoch"));
  s.context = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "context"));
  return s;
}

// Returns a copy of the label, which lets a job hold it after the call has gone. It comes from the
// call itself, so a page cannot choose it through its arguments.
std::string caller(const CommandCall& call) { return call.call.window_label; }

}  // namespace

// The handlers keep a pointer to the host, so it must outlive the registry's use of them and the
// jobs they start. The data_folder function is copied and is called only when a scope job runs.
void register_plugin_commands(dispatch::CommandRegistry& registry, pw::PluginWebviews& host,
                              std::function<Result<std::filesystem::path>()> data_folder) {
  pw::PluginWebviews* h = &host;

  // --- installed plugins and their scope ---------------------------------
  registry.add("plugin_local_context", Kind::main_thread, [h](CommandCall& call) -> Result<Json> {
    return Json(ZARP_TRY(pw::plugin_local_context(*h, caller(call))));
  });
  registry.add("plugin_local_list", Kind::main_thread, [h](CommandCall& call) -> Result<Json> {
    const Scoped s = ZARP_TRY(read_scoped(call));
    return as_json(pw::plugin_local_list(*h, caller(call), s.epoch, s.context));
  });
  registry.add_blocking("plugin_local_scope", [h, data_folder](CommandCall& call) -> Result<BlockingJob> {
    pw::ScopeRequest r;
    r.owner = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "owner"));
    r.workspace_epoch = ZARP_TRY(read_arg<std::uint64_t>(call.name(), call.args(), "workspaceEpoch"));
    // The only optional part of a scope request: a call without a lease still goes through,
    // whereas plugin_local_suspend requires one.
    r.lease = ZARP_TRY(read_optional_arg<std::string>(call.name(), call.args(), "lease"));
    r.context = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "context"));
    r.generation = ZARP_TRY(read_arg<std::uint64_t>(call.name(), call.args(), "generation"));
    return BlockingJob([h, data_folder, r, label = caller(call)]() -> Result<Json> {
      // Checked before the data folder is looked up, so that a call from another window is refused
      // without touching storage.
      ZARP_TRY_STATUS(pw::require_main_window(label));
      auto folder = data_folder();
      // The folder's own error is replaced by the one storage text, so the front end does not see
      // the cause.
      if (!folder.ok()) return fail(std::string(pw::errors::kLocalStorage));
      return as_json(pw::plugin_local_scope(*h, label, r, *folder));
    });
  });
  registry.add_blocking("plugin_local_suspend", [h](CommandCall& call) -> Result<BlockingJob> {
    const auto epoch = ZARP_TRY(read_arg<std::uint64_t>(call.name(), call.args(), "workspaceEpoch"));
    auto lease = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "lease"));
    auto context = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "context"));
    const auto generation = ZARP_TRY(read_arg<std::uint64_t>(call.name(), call.args(), "generation"));
    return BlockingJob([h, epoch, lease, context, generation, label = caller(call)]() -> Result<Json> {
      // The epoch, lease, context and generation are passed on together, so plugin_local_suspend
      // can tell which scope the caller means.
      return as_null(pw::plugin_local_suspend(*h, label, epoch, lease, context, generation));
    });
  });
  registry.add_blocking("plugin_local_enable", [h](CommandCall& call) -> Result<BlockingJob> {
    auto id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "id"));
    const bool enabled = ZARP_TRY(read_arg<bool>(call.name(), call.args(), "enabled"));
    const Scoped s = ZARP_TRY(read_scoped(call));
    return BlockingJob([h, id, enabled, s, label = caller(call)]() -> Result<Json> {
      return as_json(pw::plugin_local_enable(*h, label, id, enabled, s.epoch, s.context));
    });
  });
  registry.add_blocking("plugin_local_install", [h](CommandCall& call) -> Result<BlockingJob> {
    // read_package_value turns the argument into a DevPackage here, so a package it refuses never
    // reaches a job. plugin_dev_start uses the same reader, so a change to it affects both
    // commands.
    auto package = ZARP_TRY(read_arg_with<pw::DevPackage>(call.name(), call.args(), "package", pw::read_package_value));
    auto grants = ZARP_TRY(read_arg<std::vector<std::string>>(call.name(), call.args(), "grants"));
    const Scoped s = ZARP_TRY(read_scoped(call));
    return BlockingJob([h, package, grants, s, label = caller(call)]() -> Result<Json> {
      return as_json(pw::plugin_local_install(*h, label, package, grants, s.epoch, s.context));
    });
  });
  registry.add("plugin_local_command", Kind::main_thread, [h](CommandCall& call) -> Result<Json> {
    auto id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "id"));
    auto request = ZARP_TRY(read_arg_with<pw::HostCommand>(call.name(), call.args(), "request", pw::read_host_command));
    const Scoped s = ZARP_TRY(read_scoped(call));
    // Runs at once on the main thread and needs no as_json, since its result is passed on as it
    // comes.
    return pw::plugin_local_command(*h, caller(call), id, request, s.epoch, s.context);
  });
  registry.add_blocking("plugin_local_remove", [h](CommandCall& call) -> Result<BlockingJob> {
    auto id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "id"));
    const Scoped s = ZARP_TRY(read_scoped(call));
    return BlockingJob([h, id, s, label = caller(call)]() -> Result<Json> {
      return as_json(pw::plugin_local_remove(*h, label, id, s.epoch, s.context));
    });
  });

  // --- the official countdown -------------------------------------------
  registry.add_blocking("plugin_official_catalog", [h](CommandCall& call) -> Result<BlockingJob> {
    // Needs no arguments and no scope; the caller's label is all that the catalog function gets
    // besides the host.
    return BlockingJob([h, label = caller(call)]() -> Result<Json> { return pw::plugin_official_catalog(*h, label); });
  });
  registry.add_blocking("plugin_official_install", [h](CommandCall& call) -> Result<BlockingJob> {
    // The version is named by the caller here. The rollback below takes none, so the choice of
    // version is left to plugin_official_rollback.
    auto version = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "version"));
    const Scoped s = ZARP_TRY(read_scoped(call));
    return BlockingJob([h, version, s, label = caller(call)]() -> Result<Json> {
      return as_json(pw::plugin_official_install(*h, label, version, s.epoch, s.context));
    });
  });
  registry.add_blocking("plugin_official_open", [h](CommandCall& call) -> Result<BlockingJob> {
    const Scoped s = ZARP_TRY(read_scoped(call));
    return BlockingJob([h, s, label = caller(call)]() -> Result<Json> {
      return as_json(pw::plugin_official_open(*h, label, s.epoch, s.context));
    });
  });
  registry.add_blocking("plugin_official_rollback", [h](CommandCall& call) -> Result<BlockingJob> {
    const Scoped s = ZARP_TRY(read_scoped(call));
    return BlockingJob([h, s, label = caller(call)]() -> Result<Json> {
      return as_json(pw::plugin_official_rollback(*h, label, s.epoch, s.context));
    });
  });

  // --- development sessions ---------------------------------------------
  registry.add_blocking("plugin_dev_start", [h](CommandCall& call) -> Result<BlockingJob> {
    auto package = ZARP_TRY(read_arg_with<pw::DevPackage>(call.name(), call.args(), "package", pw::read_package_value));
    auto grants = ZARP_TRY(read_arg<std::vector<std::string>>(call.name(), call.args(), "grants"));
    // Development sessions carry the epoch alone, without the context that the installed plugins'
    // commands read through read_scoped.
    const auto epoch = ZARP_TRY(read_arg<std::uint64_t>(call.name(), call.args(), "workspaceEpoch"));
    return BlockingJob([h, package, grants, epoch, label = caller(call)]() -> Result<Json> {
      return as_json(pw::plugin_dev_start(*h, label, package, grants, epoch));
    });
  });
  registry.add_blocking("plugin_dev_restart", [h](CommandCall& call) -> Result<BlockingJob> {
    auto id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "id"));
    const auto epoch = ZARP_TRY(read_arg<std::uint64_t>(call.name(), call.args(), "workspaceEpoch"));
    return BlockingJob([h, id, epoch, label = caller(call)]() -> Result<Json> {
      return as_null(pw::plugin_dev_restart(*h, label, id, epoch));
    });
  });
  // Closing asks for no workspace epoch, unlike restarting, so the call carries nothing that could
  // mark it as belonging to an older workspace.
  registry.add_blocking("plugin_dev_close", [h](CommandCall& call) -> Result<BlockingJob> {
    auto id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "id"));
    return BlockingJob(
        [h, id, label = caller(call)]() -> Result<Json> { return as_null(pw::plugin_dev_close(*h, label, id)); });
  });
  registry.add("plugin_dev_status", Kind::main_thread,
               [h](CommandCall& call) -> Result<Json> { return as_json(pw::plugin_dev_status(*h, caller(call))); });
  registry.add("plugin_dev_command", Kind::main_thread, [h](CommandCall& call) -> Result<Json> {
    auto id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "id"));
    auto command = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "command"));
    const auto epoch = ZARP_TRY(read_arg<std::uint64_t>(call.name(), call.args(), "workspaceEpoch"));
    // Handled on the main thread without a job, so whatever plugin_dev_command does holds up the
    // main thread until it returns.
    return as_null(pw::plugin_dev_command(*h, caller(call), id, command, epoch));
  });
  registry.add_blocking("plugin_dev_watch", [h](CommandCall& call) -> Result<BlockingJob> {
    auto id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "id"));
    // May be left out; the absence is passed on as it is, and plugin_dev_watch decides what
    // watching without a path means.
    auto path = ZARP_TRY(read_optional_arg<std::string>(call.name(), call.args(), "path"));
    const auto epoch = ZARP_TRY(read_arg<std::uint64_t>(call.name(), call.args(), "workspaceEpoch"));
    return BlockingJob([h, id, path, epoch, label = caller(call)]() -> Result<Json> {
      return as_null(pw::plugin_dev_watch(*h, label, id, path, epoch));
    });
  });

  // --- the plugin pages' one command ------------------------------------
  registry.add_blocking("plugin_bridge", [h](CommandCall& call) -> Result<BlockingJob> {
    auto request =
        ZARP_TRY(read_arg_with<pw::BridgeRequest>(call.name(), call.args(), "request", pw::read_bridge_request));
    // Uses the webview's label where the other commands use the window's, because the request
    // comes from a plugin page and one window can hold several webviews. Swapping in caller()
    // would lose which page is asking.
    return BlockingJob([h, request, label = call.call.webview_label]() -> Result<Json> {
      return pw::plugin_bridge(*h, label, request);
    });
  });
}

}  // namespace zarp::commands
