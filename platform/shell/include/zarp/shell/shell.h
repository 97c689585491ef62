// The application shell: windows and web views on GTK 3 + WebKitGTK, the
// named-command IPC, events, channels, URI schemes and run events. The core
// drives it through this interface only; see docs/ipc.md for the wire form.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarp {
class JsonRepeats;
}

namespace zarp::shell {

using Json = nlohmann::ordered_json;

// Answers one call exactly once, from any thread. Later answers are ignored.
// A binary value (Json::binary) resolves as a raw byte reply
// ("application/octet-stream") instead of JSON.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(Json value) = 0;
  virtual void reject(Json value) = 0;
  void reject_text(const std::string& text) { reject(Json(text)); }
};

// A message stream from a command body to one front-end callback.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(Json message) = 0;  // any thread, delivered in order
  virtual std::string id() const = 0;
};

struct Call {
  std::string command;        // command key exactly as called
  Json args;                  // one JSON object
  std::string window_label;   // label of the window holding the calling web view
  std::string webview_label;  // label of the calling web view
  std::string origin;         // origin of the calling page
  std::shared_ptr<Responder> responder;
  // Returns the channel named by a "__CHANNEL__:<id>" argument value.
  std::function<std::shared_ptr<Channel>(const std::string& arg_value)> open_channel;
  // The keys the request body gave twice in one object of `args` (kept with
  // their last value); a JsonRepeatsScope over them makes the argument and
  // record readers refuse those they read. Null: none noted.
  std::shared_ptr<const JsonRepeats> arg_repeats = nullptr;
  // A request sent as "application/octet-stream": its bytes (at most
  // kMaxRawBodyBytes + 1 read, so a body over the limit is seen as such) and
  // `args` stays {}. Null for a JSON call.
  std::shared_ptr<const std::string> raw_body = nullptr;
  // The request's headers, in order, as WebKit hands them over.
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// The largest raw request body a command accepts (a note video, a vault attachment).
inline constexpr std::size_t kMaxRawBodyBytes = 209'715'200;

// Where the calling page comes from, as the shell classifies it.
enum class OriginKind { app, dev_server, app_scheme, remote };

// Returns nullopt when allowed, else the refusal text ("Command X not allowed by ACL").
using Authorizer = std::function<std::optional<std::string>(const std::string& key, const std::string& window_label,
                                                            const std::string& webview_label, OriginKind origin,
                                                            const std::string& origin_text)>;

// Returns true when the name is known; the handler then owns the responder.
using CommandHandler = std::function<bool(Call call)>;

// A URI scheme handler: path and query of the request in, one response out.
struct SchemeRequest {
  std::string uri;
  std::string method;
  std::string webview_label;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
struct SchemeResponse {
  int status = 200;
  std::string mime = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
using SchemeHandler = std::function<void(SchemeRequest, std::function<void(SchemeResponse)> respond)>;

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // path in the app's assets, or an absolute URL
  std::string title;
  int width = 800, height = 600;
  std::optional<int> min_width, min_height;
  std::optional<int> x, y;  // logical points; both or neither
  bool center = false;      // over the parent, else on the screen (when x/y are absent)
  // Without x/y: centred across the screen's work area and no higher than
  // this many points from its top (the island's band there stays clear).
  std::optional<int> top_clearance;
  bool visible = true, resizable = true, decorations = true, transparent = false;
  bool drag_drop_enabled = true;
  // No decorations of the window manager: our own close, minimise and zoom
  // buttons float over the top of the page (zarp/shell/window_chrome.h).
  bool window_buttons = false;
  std::optional<std::string> parent;
};

// Run events of the event loop (the core's handler decides what to do).
struct RunEvent {
  enum class Kind { ready, exit_requested, exit, reopen } kind;
  std::optional<int> exit_status;      // exit_requested: absent when the user quit
  bool has_visible_windows = false;    // reopen
  std::function<void()> prevent_exit;  // exit_requested: keep running
};

class App;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;

// Where a page-load begins (used for the plugin host reset on reload).
using PageLoadHook = std::function<void(App&, const std::string& webview_label, const std::string& url)>;

// Settings of the updater extension (`plugin:updater|*`). Without an endpoint
// or a key its operations answer "updates are not configured in this build".
struct UpdaterConfig {
  std::vector<std::string> endpoints;  // https addresses of the release manifest
  std::string pubkey;                  // minisign public-key file, base64
  std::string install_path;            // the program an update replaces; empty: the running one
  std::string ca_file;                 // extra trust anchors (tests); empty: the system's
};

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string invoke_key;
  std::optional<std::string> dev_server_url;                   // development builds only
  std::vector<WindowConfig> windows;                           // created at the ready event
  std::vector<std::pair<std::string, SchemeHandler>> schemes;  // registration order
  Authorizer authorize;
  CommandHandler command_handler;
  PageLoadHook page_load_hook;
  std::function<void(App&)> setup_hook;  // after the windows, before the ready event
  RunEventHandler run_event_handler;
  // Where the web views keep website data (local storage, IndexedDB, salts,
  // HSTS) and their HTTP cache: folders the shell makes private (0700) at
  // start, moving in what WebKit kept in its default places named after the
  // program. Empty: WebKit's default places.
  std::string website_data_dir;
  std::string website_cache_dir;
  bool automation = false;  // started by WebKitWebDriver
  bool devtools = false;    // web inspector (`plugin:webview|internal_toggle_devtools`)
  // A listening, non-blocking Unix socket on which a second start of the
  // program asks this one to reopen: each connection of this user raises the
  // reopen event and is answered with one byte once the loop runs. -1: none.
  int reopen_listener = -1;
  // The opener's URL scope: nullopt when `url` may be opened, else the refusal text.
  std::function<std::optional<std::string>(const std::string& url)> opener_url_check;
  // Starts a program without waiting for it (argv[0] looked up in PATH); returns
  // nullopt or the failure text. Default: g_spawn_async. Tests replace it.
  std::function<std::optional<std::string>(const std::vector<std::string>& argv)> launch;
  // The updater extension: endpoint and key from the build settings.
  UpdaterConfig updater;
};

// The running application. Methods are main-thread only unless marked.
class App {
 public:
  virtual ~App() = default;
  // Any thread: runs fn on the main thread (at once when already there).
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Emits an event to every web view whose label is `label`. Any thread.
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;
  virtual void emit_all(const std::string& event, const Json& payload) = 0;
  // Asks the event loop to exit with a status: raises an exit request first. Any thread.
  virtual void request_exit(int status) = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual bool show_window(const std::string& label) = 0;
  virtual bool unminimize_window(const std::string& label) = 0;
  virtual bool focus_window(const std::string& label) = 0;
  virtual bool hide_window(const std::string& label) = 0;
  virtual bool create_window(const WindowConfig& config) = 0;
  virtual bool eval_script(const std::string& webview_label, const std::string& script) = 0;
  // Reloads the page of the web view; `bypass_cache` reloads from the origin.
  virtual bool reload(const std::string& webview_label, bool bypass_cache) = 0;
};

// Runs the application: initialises GTK and the event loop, registers the
// schemes, creates the configured windows at the ready event and runs until
// exit. Returns the exit status.
int run(ShellConfig config, int argc, char** argv);

}  // namespace zarp::shell
