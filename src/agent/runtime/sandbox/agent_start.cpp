#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "zarp/agent/folders/run_folders.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/agent/sandbox/net_gate.h"
#include "zarp/base/fs.h"

namespace zarp::agent::sandbox {

namespace fs = std::filesystem;

namespace {

// How long the network helper may take to hand its socket over.
constexpr std::chrono::seconds kNetHelperWait{10};
constexpr int kStartAttempts = 3;

// What an ended child left on its standard error, as far as it is there
// without waiting (bubblewrap's own error is one short line).
std::string error_output_of(const ChildProcess& child) {
  std::string out;
  char buffer[1024];
  const int fd = child.error_fd();
  if (fd < 0) return out;
  for (ssize_t n; out.size() < 4096 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  return out;
}

}  // namespace

Status legacy_credentials_migrate() { return legacy_credentials_migrate(credentials::process_calendar_places()); }

Status legacy_credentials_migrate(const credentials::CalendarCredentialPlaces& places) {
  std::error_code ec;
  if (auto google = credentials::legacy_google_auth_path(places); google && fs::exists(*google, ec)) {
    auto loaded = credentials::google_credentials_load(places);
    if (!loaded) return loaded.failure();
  }
  if (auto icloud = credentials::legacy_icloud_auth_path(places); icloud && fs::exists(*icloud, ec)) {
    // Only the move matters here, not which account the login is for.
    auto loaded = credentials::icloud_credentials_load(places, [](std::string_view) { return ok(); });
    if (!loaded) return loaded.failure();
  }
  return ok();
}

Result<ChildProcess> agent_command_prepare(const StartPlaces& places, std::string_view agent_id,
                                           const fs::path& program, const AgentInvocation& invocation,
                                           const fs::path& run_folder) {
  if (places.migrate_legacy) {
    if (Status moved = places.migrate_legacy(); !moved) return moved.failure();
  }

  const Environment& app = places.environment;
  if (app.find("HOME") == app.end() || !places.data_folder) return fail(std::string(errors::kNoHome));
  Result<fs::path> data_folder = places.data_folder();
  if (!data_folder) return fail(std::string(errors::kNoHome));
  std::error_code ec;
  fs::create_directories(*data_folder, ec);
  if (ec) return fail(std::string(errors::kCannotPrepareData));
  fs::path data = fs::canonical(*data_folder, ec);
  if (ec) return fail(std::string(errors::kDataFolderMissing));
  // The shared Cursor folder is mounted back into the sandbox, so it has to
  // exist before the sandbox starts.
  if (!private_dir_beneath(data, kCursorFolderName)) return fail(std::string(errors::kCannotPrepareData));

  fs::path run = fs::canonical(run_folder, ec);
  if (ec || !create_private_dir(run / kAnswersFolderName) || !create_private_dir(run / kTempFolderName)) {
    return fail(std::string(folders::errors::kCannotCreateRunFolder));
  }
  const std::string search_path = places.search_path ? places.search_path() : std::string();
  // The application's own folders and the desktop's sockets are hidden.
  DesktopSockets desktop = desktop_sockets(app);
  // A socket folder found in /tmp never takes the program started with it.
  if (fs::path full = fs::weakly_canonical(program, ec); !ec) {
    std::erase_if(desktop.folders, [&](const fs::path& folder) { return path_within(full, folder); });
  }
  std::vector<fs::path> hidden = program_folders(app, data, places.identifiers, places.runtime_folder);
  hidden.insert(hidden.end(), desktop.folders.begin(), desktop.folders.end());
  SandboxLayout layout{std::move(hidden), desktop.sockets, data / kCursorFolderName, run};
  layout.writable = writable_folders(app);
  // Never a folder that holds what the agent must write: its home, the run.
  std::vector<fs::path> must_write = layout.writable;
  must_write.insert(must_write.end(), {run, layout.cursor_folder});
  for (fs::path& item : login_items(app, search_path, program)) {
    const bool holds_writable =
        std::any_of(must_write.begin(), must_write.end(), [&](const fs::path& w) { return path_within(w, item); });
    if (!holds_writable) layout.read_only.push_back(std::move(item));
  }

  auto path = app.find("PATH");
  std::optional<fs::path> sandbox_program =
      executable_on_path(kSandboxProgram, path == app.end() ? std::string_view{} : std::string_view(path->second));
  if (!sandbox_program) return fail(std::string(errors::kIsolationIneffective));
  Environment child = agent_base_environment(app, search_path);
  // Its temporary files stay in the run folder and go with it.
  for (std::string_view name : kTempVariables) child[std::string(name)] = (run / kTempFolderName).string();
  if (Status isolated =
          isolation_check(*sandbox_program, layout, data, child, sockets_to_hide(desktop, {run, layout.cursor_folder}));
      !isolated)
    return isolated.failure();
  if (places.net_helper.empty() || ::access(places.net_helper.c_str(), X_OK) != 0)
    return fail(std::string(errors::kIsolationIneffective));
  const auto listed = app.find(kLocalServicesVariable);
  const std::vector<NetTarget> local_services =
      listed == app.end() ? std::vector<NetTarget>{} : local_services_parse(listed->second);
  if (Status displays = display_ports_check(app, local_services); !displays) return displays.failure();

  bool system_proxy = true;
  if (agent_id == "opencode") {
    if (Status s = apply_opencode_environment(child, app, invocation); !s) return s.failure();
    system_proxy = false;
  } else if (agent_id == "antigravity") {
    if (Status s = apply_antigravity_environment(child, app, program); !s) return s.failure();
    system_proxy = false;
  } else if (agent_id == "cursor") {
    apply_cursor_environment(child, app, run, data);
  }
  if (system_proxy && places.proxy != nullptr) apply_system_proxy(child, app, *places.proxy);
  // The proxies the agent would have used become the gate's way out; inside
  // the sandbox it is given the gate.
  const UpstreamProxies upstream = upstream_proxies_take(child);

  ChildSpec spec;
  spec.program = *sandbox_program;
  spec.environment = environment_entries(child);
  spec.working_dir = run;
  spec.own_group = true;
  spec.on_terminal = invocation.on_terminal;
  // A socket of the desktop that vanishes while bubblewrap covers it stops
  // the sandbox before anything in it runs; that start is made again with
  // what is there now.
  for (int attempt = 1;; ++attempt) {
    Result<NetGateDoor> door = NetGateDoor::open(run);
    if (!door) return fail(std::string(errors::kCannotStart) + door.error());
    spec.args = sandbox_args(still_there(layout));
    if (invocation.on_terminal) spec.args.insert(spec.args.begin(), "--new-session");
    spec.args.insert(spec.args.end(), {places.net_helper.string(), door->path().string(), program.string()});
    spec.args.insert(spec.args.end(), invocation.args.begin(), invocation.args.end());
    Result<ChildProcess> started = ChildProcess::start(spec);
    if (!started) return fail(std::string(errors::kCannotStart) + started.error());
    Status served = door->serve(started->pid(), upstream, local_services, kNetHelperWait);
    if (served) {
      folders::owner_record_write(run, started->pid());
      return started;
    }
    (void)started->kill_and_reap();
    if (attempt >= kStartAttempts || !sandbox_setup_failed(error_output_of(*started)))
      return fail(std::string(errors::kCannotStart) + served.error());
  }
}

}  // namespace zarp::agent::sandbox
