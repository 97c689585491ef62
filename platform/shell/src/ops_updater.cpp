// `plugin:updater|*` (window `main` only, by the grants): the shell's adapter
// over zarp_updater. Network and disk work runs on a worker thread; answers
// and channel messages are safe from there.
//   check {timeout?, headers?}              → {rid, currentVersion, version, date, body} or null
//   download {rid, onEvent, timeout?, headers?}
//   install {rid}
//   download_and_install {rid, onEvent, timeout?, headers?}
// Progress on `onEvent`: {"event": "Started", "data": {"contentLength": n|null}},
// {"event": "Progress", "data": {"chunkLength": n}}, {"event": "Finished"}.
#include <thread>

#include "op_args.h"
#include "shell_app.h"
#include "shell_ops.h"
#include "zarp/base/command_args.h"
#include "zarp/base/errors.h"
#include "zarp/updater/errors.h"
#include "zarp/updater/handles.h"
#include "zarp/updater/updater.h"

namespace zarp::shell {
namespace {

// Handles live for the process; the page releases them with `plugin:resources|close`.
updater::UpdateHandles& handles() {
  // Built on first use; the language makes that initialisation thread-safe, which matters because
  // the main thread and the workers both come through here.
  static updater::UpdateHandles instance;
  return instance;
}

// Builds a value that the workers can capture, so they need not touch the app. The initialisers
// are positional and must follow the member order of updater::Settings.
updater::Settings settings_of(const ShellApp& app) {
  const UpdaterConfig& c = app.config.updater;
  return updater::Settings{c.endpoints, c.pubkey, app.config.version, c.install_path, c.ca_file};
}

Result<updater::RequestOptions> request_options(const Call& call) {
  updater::RequestOptions options;
  auto timeout = ZARP_TRY(read_optional_arg<std::uint64_t>(call.command, call.args, "timeout"));
  // Zero or no timeout keeps the default of RequestOptions. Larger values are cut to 86400000 ms,
  // one day, which also fits a 32-bit long: 100000000 becomes 86400000.
  if (timeout && *timeout > 0) options.timeout_ms = static_cast<long>(std::min<std::uint64_t>(*timeout, 86400000));
  const Json* headers = find_member(call.args, "headers");
  if (headers && !headers->is_null()) {
    if (!headers->is_object())
      return fail(invalid_args_text(call.command, "headers", invalid_type_text(*headers, "a map")));
    // A colon is refused in names but allowed in values: the name "X-A: b" fails, the value "a:b"
    // passes. One bad header fails the whole request.
    for (const auto& [name, value] : headers->items()) {
      // A header name or value with a line break would smuggle in further headers.
      if (!value.is_string() || name.find_first_of("\r\n:") != std::string::npos ||
          value.get<std::string>().find_first_of("\r\n") != std::string::npos)
        return fail(invalid_args_text(call.command, "headers", "invalid header " + name));
      options.headers.emplace_back(name, value.get<std::string>());
    }
  }
  return options;
}

// The returned shared pointer keeps the handle alive for a worker even if the page closes its rid
// in the meantime.
Result<std::shared_ptr<updater::UpdateHandle>> handle_arg(const Call& call) {
  auto rid = ZARP_TRY(read_arg<std::uint64_t>(call.command, call.args, "rid"));
  auto handle = updater::find_handle(handles(), rid);
  if (!handle) return fail(format_text(updater::errors::kUnknownHandle, {std::to_string(rid)}));
  return handle;
}

// A call without an open_channel function is treated like a value that names no channel: both fail
// with the same text.
Result<std::shared_ptr<Channel>> channel_arg(const Call& call) {
  auto value = ZARP_TRY(read_arg<std::string>(call.command, call.args, "onEvent"));
  auto channel = call.open_channel ? call.open_channel(value) : nullptr;
  if (!channel) return fail(invalid_args_text(call.command, "onEvent", "not a channel: " + value));
  return channel;
}

// An empty release date is sent as null, so the page can tell "no date" from a date.
Json handle_answer(std::uint64_t rid, const updater::Release& release, const std::string& current_version) {
  return Json{{"rid", rid},
              {"currentVersion", current_version},
              {"version", release.version},
              {"date", release.date.empty() ? Json() : Json(release.date)},
              {"body", release.notes}};
}

// Downloads into the handle; one download per handle at a time.
Status download_into(const updater::Settings& settings, updater::UpdateHandle& handle,
                     const updater::RequestOptions& options, const std::shared_ptr<Channel>& channel) {
  {
    // The lock covers just the claim, not the download, so a second download on this handle fails
    // at once as busy instead of waiting. Dropping the earlier program here means that a failed
    // download leaves nothing to install.
    std::lock_guard lock(handle.mutex);
    if (handle.downloading) return fail(std::string(updater::errors::kBusy));
    handle.downloading = true;
    handle.program.reset();
  }
  // Each callback holds its own copy of the channel pointer, so the channel lives as long as the
  // progress object does.
  updater::DownloadProgress progress;
  progress.on_start = [channel](std::optional<std::uint64_t> length) {
    // The length is optional; when it is unknown the page gets a null contentLength.
    channel->send(Json{{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json()}}}});
  };
  progress.on_chunk = [channel](std::size_t n) {
    channel->send(Json{{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
  };
  progress.on_finish = [channel] { channel->send(Json{{"event", "Finished"}}); };
  // Runs with the mutex free, because it lasts as long as the network does; the downloading flag
  // guards the handle meanwhile.
  auto program = updater::download_update(settings, handle.release, options, progress);
  std::lock_guard lock(handle.mutex);
  // Cleared before the failure check, since a handle left marked as downloading would refuse every
  // later download and install.
  handle.downloading = false;
  if (!program) return program.failure();
  handle.program = std::move(program).value();
  return ok();
}

// Holds the mutex for the whole installation, so a download started meanwhile waits at its claim
// and cannot reset the program being installed. The program stays in the handle afterwards.
Status install_from(const updater::Settings& settings, updater::UpdateHandle& handle) {
  std::lock_guard lock(handle.mutex);
  if (handle.downloading || !handle.program) return fail(std::string(updater::errors::kNotDownloaded));
  return updater::install_update(settings, *handle.program);
}

// The thread is detached and nobody waits for it, so the work must own what it uses: capture
// values and shared pointers, not references to the call or the app.
template <typename Work>
void run_off_main(Work work) {
  std::thread(std::move(work)).detach();
}

}  // namespace

bool release_update_handle(std::uint64_t rid) { return updater::close_handle(handles(), rid); }

bool run_updater_op(ShellApp& app, std::string_view op, Call& call) {
  const updater::Settings settings = settings_of(app);
  // Copied out of the call because the workers answer after this function has returned. refuse
  // captures by reference and is therefore for use on this thread only.
  auto responder = call.responder;
  auto refuse = [&](const std::string& text) { responder->reject_text(text); };
  // Comes before the configuration check, so an unknown operation is still reported as not handled
  // in an unconfigured build.
  if (op != "check" && op != "download" && op != "install" && op != "download_and_install") return false;
  // An unconfigured build answers before anything else is read.
  if (!updater::configured(settings)) return refuse(std::string(updater::errors::kUnconfigured)), true;

  if (op == "check") {
    auto options = request_options(call);
    if (!options) return refuse(options.error()), true;
    run_off_main([settings, options = std::move(options).value(), responder] {
      auto found = updater::check_for_update(settings, options);
      if (!found) return responder->reject_text(found.error());
      // Two layers: the Result says whether the check worked, the optional inside it whether there
      // is an update. No update is a success answered with null.
      if (!found->has_value()) return responder->resolve(Json());
      const updater::Release& release = **found;
      // A handle is stored only when an update was found, and it stays until the page closes the
      // rid.
      const auto rid = updater::add_handle(handles(), release);
      responder->resolve(handle_answer(rid, release, settings.current_version));
    });
    return true;
  }

  // The three remaining operations work on a handle from an earlier "check". Their arguments are
  // read here, before a thread starts, so bad ones are refused at once.
  auto handle = handle_arg(call);
  if (!handle) return refuse(handle.error()), true;
  if (op == "install") {
    run_off_main([settings, handle = std::move(handle).value(), responder] {
      auto installed = install_from(settings, *handle);
      if (!installed) return responder->reject_text(installed.error());
      responder->resolve(Json());
    });
    return true;
  }

  auto options = request_options(call);
  if (!options) return refuse(options.error()), true;
  auto channel = channel_arg(call);
  if (!channel) return refuse(channel.error()), true;
  // Compared here because op is a view into the command text, which may be gone by the time the
  // worker runs.
  const bool then_install = op == "download_and_install";
  run_off_main([settings, handle = std::move(handle).value(), options = std::move(options).value(),
                channel = std::move(channel).value(), responder, then_install] {
    auto downloaded = download_into(settings, *handle, options, channel);
    // A failed download ends the work, so the install step is not tried. The page gets a single
    // answer for both steps.
    if (!downloaded) return responder->reject_text(downloaded.error());
    if (then_install) {
      auto installed = install_from(settings, *handle);
      if (!installed) return responder->reject_text(installed.error());
    }
    responder->resolve(Json());
  });
  return true;
}

}  // namespace zarp::shell
