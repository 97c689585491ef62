// The core's side of the float box, the native module's floating assistant.
//
// Requests arrive as JSON texts through one C callback (floatbox_callback);
// answers leave as JSON texts through one sender (zarp_floatbox_update in the
// program). A question runs one agent program once, on a thread of its own,
// and streams its answer as "delta" updates before exactly one "done",
// "error" or "stopped". At most one question is current: a new one stops the
// one before. The screen assistant's "create" and "undo" requests go to the
// main window as "screen-cat-action" while the assistant is active (enabled
// by the front end and allowed by the user, "screen-cat.json"); the front end
// answers with screen_cat_ack, passed back as "written".
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/oneshot/once.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/floatbox/ask_request.h"
#include "zarp/shell/shell.h"

namespace zarp::floatbox {

inline constexpr std::chrono::seconds kQuestionLimit{180};
inline constexpr std::size_t kCreateItemsLimit = 20;
inline constexpr std::size_t kUndoIdsLimit = 40;
inline constexpr std::size_t kWriteIdBytes = 64;
inline constexpr const char* kScreenCatFile = "screen-cat.json";
inline constexpr const char* kScreenCatActionEvent = "screen-cat-action";

namespace errors {
inline constexpr std::string_view kScreenCatUnavailable = "screen_cat_unavailable";
inline constexpr std::string_view kWriteRejected = "screen_cat_write_rejected";
inline constexpr std::string_view kWindowMissing = "screen_cat_window_missing";
}  // namespace errors

// An agent the float box may offer.
struct AgentChoice {
  std::string id;
  std::string name;
};

// One agent run of a question: the prompt, the images, the time limit and
// where the streamed text goes.
struct QuestionRun {
  std::string agent;
  std::string prompt;
  std::vector<agent::AgentImage> images;
  std::chrono::seconds limit = kQuestionLimit;
  std::function<void(const std::string&)> send_text;
};

// What the float box takes from the program around it.
struct FloatBoxServices {
  // Hands one update text to the native module; any thread.
  std::function<void(const std::string&)> send;
  // The detected agents that are available and signed in, in detection
  // order; `force` probes every program again.
  std::function<std::vector<AgentChoice>(bool force)> agents;
  // Runs the agent once (the agent runtime's one-shot road).
  std::function<agent::oneshot::OnceOutcome(const QuestionRun&, const std::atomic<bool>& stop)> run;
  // Starts detached work on a new thread, or fails with the system's text
  // when no thread can be started.
  std::function<Status(std::function<void()>)> start_thread;
};

// The screen assistant's state, as the commands answer it.
struct ScreenCatStatus {
  bool enabled = false;
  bool allowed = false;
};
Json screen_cat_status_json(const ScreenCatStatus& status);

struct ScreenCatConfig {
  bool enabled = false;
  std::optional<bool> allowed;
};
Result<ScreenCatConfig> screen_cat_config_from_json(const Json& value);

struct ScreenCatAck {
  std::string request_id;
  std::optional<std::string> error;
  std::vector<std::string> ids;
};
Result<ScreenCatAck> screen_cat_ack_from_json(const Json& value);

// "allowed" of a settings file's text: true only for an object whose
// `allowed` is the boolean true, read strictly.
bool screen_cat_allowed_from_text(std::string_view text);

class FloatBox {
 public:
  explicit FloatBox(FloatBoxServices services);
  FloatBox(const FloatBox&) = delete;
  FloatBox& operator=(const FloatBox&) = delete;

  // Replaces the services; only before the callback is installed.
  void set_services(FloatBoxServices services) { services_ = std::move(services); }

  // The set-up: the screen assistant's settings from the data folder (none:
  // no settings file, never allowed) and the application handle (kept from
  // the first call).
  void install(shell::App& app, std::optional<std::filesystem::path> data_folder);

  // One request text of the native module; never blocks on agent work.
  void handle_request(std::string_view text);

  // The "agents" update, built and sent on the calling thread.
  void send_agents(bool force);

  ScreenCatStatus screen_cat_status();
  Result<ScreenCatStatus> screen_cat_configure(const ScreenCatConfig& config);
  void screen_cat_ack(const ScreenCatAck& ack);

  // The identifier of the current question, if any.
  std::optional<std::string> current_question();

  // The question worker's body: the prompt, one agent run and the final
  // update. Public for the tests of its outcomes.
  void run_question(const AskRequest& request, const std::shared_ptr<std::atomic<bool>>& stop);

 private:
  void send(const Json& update);
  void ask(AskRequest request);
  void stop(const std::string& id);
  void open_date(const std::string& date);
  void write_request(const Json& request, const std::string& action);
  void finish_question(const std::string& id);

  FloatBoxServices services_;
  std::atomic<shell::App*> app_{nullptr};

  std::mutex question_lock_;
  std::optional<std::string> question_id_;
  std::shared_ptr<std::atomic<bool>> question_stop_;

  std::mutex screen_cat_lock_;
  std::optional<std::filesystem::path> screen_cat_path_;
  bool enabled_ = false;
  bool allowed_ = false;
};

// The program's float box; the set-up step gives it its services.
FloatBox& program_floatbox();

// The callback given to the native module: forwards to program_floatbox().
extern "C" void floatbox_callback(const char* json);

// The agent runtime's one-shot road as the question runner: the images
// checked first, then the agent found, located and run once.
std::function<agent::oneshot::OnceOutcome(const QuestionRun&, const std::atomic<bool>&)> once_question_runner(
    agent::oneshot::OnceEnvironment env);

}  // namespace zarp::floatbox
