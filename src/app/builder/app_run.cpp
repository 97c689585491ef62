#include "zarp/app/builder/app_run.h"

#include <strings.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zarp/acl/authorize.h"
#include "zarp/acl/opener_scope.h"
#include "zarp/app/builder/app_context.h"
#include "zarp/app/builder/context_thread.h"
#include "zarp/app/builder/invoke_key.h"
#include "zarp/app/builder/setup_steps.h"
#include "zarp/app/data_dir/data_dir.h"
#include "zarp/app/data_dir/folder_owner.h"
#include "zarp/app/main_window/page_load.h"
#include "zarp/app/run_events/exit_coordinator.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/commands/register.h"
#include "zarp/note_images/note_image_service.h"
#include "zarp/note_images/note_image_store.h"
#include "zarp/note_videos/byte_range.h"
#include "zarp/note_videos/note_video_service.h"
#include "zarp/obsidian_vault/vault_grants.h"
#include "zarp/obsidian_vault/vault_media.h"
#include "zarp/runtime/runtime.h"

namespace zarp::builder {

namespace {

[[noreturn]] void die(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::abort();
}

// The application's own URI schemes still to come (plugins): until then they
// answer 404 so that nothing else serves them.
shell::SchemeHandler unavailable_scheme() {
  return [](shell::SchemeRequest, std::function<void(shell::SchemeResponse)> respond) {
    shell::SchemeResponse r;
    r.status = 404;
    r.mime = "text/plain; charset=utf-8";
    r.body = "not found";
    respond(std::move(r));
  };
}

shell::SchemeResponse shell_response(note_images::SchemeReply reply) {
  shell::SchemeResponse out;
  out.status = reply.status;
  out.mime.clear();  // the reply's own headers carry its type, in their order
  out.headers = std::move(reply.headers);
  out.body = std::move(reply.body);
  return out;
}

// The "Range" request header when every byte of it is visible ASCII or a tab; otherwise as if there were none.
std::optional<std::string> range_header(const shell::SchemeRequest& request) {
  for (const auto& [name, value] : request.headers)
    if (::strcasecmp(name.c_str(), "Range") == 0)
      return note_videos::usable_header_value(value) ? std::optional<std::string>(value) : std::nullopt;
  return std::nullopt;
}

// Answers a note scheme's request ("note-image", "note-video", "vault-file") on the blocking pool: 403 to
// plugin development views, whose pages run code that is not ours; 500 when the reply cannot be made.
template <typename Reply>
shell::SchemeHandler note_scheme(Reply reply) {
  return [reply](shell::SchemeRequest request, std::function<void(shell::SchemeResponse)> respond) {
    if (note_images::note_schemes_refused(request.webview_label)) {
      respond(shell_response({403, {}, {}}));
      return;
    }
    runtime::global_runtime().spawn_blocking_detached([request = std::move(request), respond, reply] {
      note_images::SchemeReply answer{500, {}, {}};
      try {
        answer = reply(request);
      } catch (...) {
        // Answered 500 below: every request gets its one answer.
      }
      respond(shell_response(std::move(answer)));
    });
  };
}

// "note-image": the note image store of the active owner.
shell::SchemeHandler note_image_scheme() {
  return note_scheme([](const shell::SchemeRequest& request) {
    return note_images::note_image_reply(note_images::note_image_store(), request.method,
                                         note_images::scheme_path(request.uri));
  });
}

// "note-video": the note videos of the active owner, in ranges of at most 4 MiB.
shell::SchemeHandler note_video_scheme() {
  return note_scheme([](const shell::SchemeRequest& request) {
    return note_videos::note_video_reply(note_images::note_image_store(), request.method,
                                         note_images::scheme_path(request.uri), range_header(request));
  });
}

// "vault-file": media files of granted vaults, in pieces of at most 4 MiB.
shell::SchemeHandler vault_file_scheme() {
  return note_scheme([](const shell::SchemeRequest& request) {
    return obsidian_vault::vault_file_reply(obsidian_vault::vault_grant_store(), request.method == "GET",
                                            note_images::scheme_path(request.uri), range_header(request));
  });
}

shell::App* running_app = nullptr;

// An owner still starting (its databases, windows and web processes) answers
// once its event loop runs.
constexpr std::chrono::seconds kHandOverLimit{30};
// The exit's last steps take a few seconds (docs/shell.md).
constexpr std::chrono::seconds kOwnerEndWait{10};

bool started_by_webdriver(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  return false;
}

// One program per data folder, taken before any database opens: a second
// start asks the owner to reopen and ends with status 0, having opened
// nothing; when the owner ends instead of answering, it goes on as the owner
// (1, saying why, when the owner neither answers nor ends). The ownership is kept until the
// process ends. Gives the owner's reopen listener (-1 without a data folder).
int own_data_folder_or_hand_over() {
  const auto folder = data_dir::current_data_dir();
  if (!folder) return -1;
  auto owned = data_dir::own_data_folder(*folder);
  if (!owned.ok()) {
    std::fprintf(stderr, "%s\n", owned.error().c_str());
    std::exit(1);
  }
  if (!owned->has_value()) {
    Status handed = data_dir::ask_owner_to_reopen(*folder, kHandOverLimit);
    if (handed.ok()) std::exit(0);
    // An owner that was quitting closes without an answer: this start takes
    // the folder once it has gone.
    owned = data_dir::own_data_folder(*folder, kOwnerEndWait);
    if (!owned.ok() || !owned->has_value()) {
      std::fprintf(stderr, "%s\n", owned.ok() ? handed.error().c_str() : owned.error().c_str());
      std::exit(1);
    }
  }
  static const data_dir::FolderOwnership ownership = **owned;
  return ownership.reopen_listener;
}

}  // namespace

void app_run(int argc, char** argv) {
  // Refuse debugger attachment (and core dumps, which could hold secrets).
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

  data_dir::prepare_private_folders();
  const int reopen_listener = own_data_folder_or_hand_over();

  auto invoke_key = make_invoke_key();
  if (!invoke_key.ok()) die("invoke key: " + invoke_key.error());

  auto built = run_with_stack<Result<AppContext>>(kContextStackBytes, [] { return build_app_context(); });
  if (!built) die("unable to create thread with 8MiB stack");
  if (!built->ok()) die("application context: " + built->error());
  static AppContext context = std::move(*built).value();

  static dispatch::CommandRegistry registry;
  static run_events::ExitCoordinator exit_coordinator(teardown_services());
  commands::register_available(registry, exit_coordinator);

  shell::ShellConfig config;
  config.product_name = context.config.product_name;
  config.version = context.config.version_text;
  config.identifier = context.config.identifier;
  config.invoke_key = std::move(invoke_key).value();
  if (context.config.dev_server) config.dev_server_url = std::string(config::kDevServerUrl);
  for (const auto& w : context.config.windows) config.windows.push_back(to_shell_window(w));
  config.schemes.emplace_back("note-image", note_image_scheme());
  config.schemes.emplace_back("note-video", note_video_scheme());
  config.schemes.emplace_back("vault-file", vault_file_scheme());
  config.schemes.emplace_back("zarp-plugin", unavailable_scheme());
  config.authorize = [](const std::string& key, const std::string& window, const std::string& webview,
                        shell::OriginKind origin, const std::string& origin_text) {
    return acl::authorize(key, window, webview, to_acl_origin(origin), origin_text);
  };
  config.opener_url_check = [](const std::string& url) -> std::optional<std::string> {
    if (acl::opener_url_allowed(url)) return std::nullopt;
    return acl::opener_refusal_text(url);
  };
  config.run_event_handler = [](shell::App& app, const shell::RunEvent& event) {
    exit_coordinator.on_run_event(app, event);
  };
  // Calls arrive only after pages load, which is after the set-up hook ran.
  config.setup_hook = [](shell::App& app) {
    running_app = &app;
    static setup::SetupHook hook = make_setup_hook(registry);
    static setup::SetupContext context = make_setup_context(app);
    Status done = hook.run(context);
    if (!done.ok()) die("Failed to setup app: " + done.error());
  };
  // Every start of a page load: the plugin host starts afresh for a new front end.
  config.page_load_hook = [](shell::App& app, const std::string& label, const std::string&) {
    main_window::on_main_page_load(app, label, main_window::PageLoadPhase::started, main_window::plugin_host_page());
  };
  // The web views' data in the application's own private folders.
  if (auto data = data_dir::current_data_dir(), cache = data_dir::current_cache_dir(); data && cache) {
    config.website_data_dir = (*data / data_dir::kWebsiteDataFolder).string();
    config.website_cache_dir = (*cache / data_dir::kWebsiteDataFolder).string();
  }
  config.automation = started_by_webdriver(argc, argv);
  config.reopen_listener = reopen_listener;
  // The updater extension's settings (endpoint, verification key, trust anchors).
  config.updater.endpoints = context.config.updater.endpoints;
  config.updater.pubkey = context.config.updater.pubkey;
  config.updater.ca_file = context.config.updater.ca_file;
  config.command_handler = [](shell::Call call) -> bool {
    return running_app != nullptr &&
           dispatch::invoke_dispatch(registry, runtime::global_runtime(), *running_app, std::move(call));
  };

  int status = shell::run(std::move(config), argc, argv);
  std::exit(status);
}

}  // namespace zarp::builder
