/*
 * Takes JSON requests for the float box, acts on their "action" member and sends JSON updates back
 * through services_.send. An "ask" swaps in a new stop flag and starts a thread for run_question,
 * which streams deltas, sends the final update and then clears the question if it is still
 * current. "create" and "undo" are passed to the main window, whose reply returns through
 * screen_cat_ack. question_lock_ guards the question's id and flag, screen_cat_lock_ the settings
 * path and both switches. Opening dates and passing on writes need the app_ that install stores.
 */
#include "zarp/floatbox/floatbox.h"

#include <thread>

#include "zarp/agent/prompt/turn_checks.h"
#include "zarp/base/fs.h"
#include "zarp/base/json_read.h"
#include "zarp/base/json_repeats.h"
#include "zarp/base/utf8.h"
#include "zarp/floatbox/floatbox_texts.h"

namespace zarp::floatbox {

namespace {

// The result points into object itself, so it is valid only while that object lives unchanged. A
// missing member and one of another type both give null.
const std::string* text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::string text_or_empty(const Json& object, const char* key) {
  const std::string* text = text_member(object, key);
  return text ? *text : std::string();
}

// A settings file larger than this is not one the core wrote.
constexpr std::size_t kSettingsBytes = 64 * 1024;

Json update(const char* type, const std::string& id) { return Json{{"type", type}, {"id", id}}; }

// YYYY-MM-DD by shape only: ten bytes, "-" at the fifth and eighth, digits elsewhere.
bool date_shaped(const std::string& date) {
  if (date.size() != 10) return false;
  for (std::size_t i = 0; i < date.size(); ++i) {
    // Indexes 4 and 7 are the dashes of 2024-05-31. Ranges are not checked, so 2024-99-99 passes
    // as well.
    const bool dash = i == 4 || i == 7;
    if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return false;
  }
  return true;
}

}  // namespace

Json screen_cat_status_json(const ScreenCatStatus& status) {
  return Json{{"supported", true},
              {"enabled", status.enabled},
              {"preferences", Json{{"allowed", status.allowed}}},
              {"active", status.enabled && status.allowed}};
}

Result<ScreenCatConfig> screen_cat_config_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct ScreenCatConfig"));
  ScreenCatConfig config;
  config.enabled = ZARP_TRY(get_required<bool>(value, "enabled"));
  // Stays empty when absent, so screen_cat_configure can tell "leave it as it is" from an explicit
  // false.
  config.allowed = ZARP_TRY(get_optional<bool>(value, "allowed"));
  return config;
}

Result<ScreenCatAck> screen_cat_ack_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct ScreenCatAck"));
  ScreenCatAck ack;
  ack.request_id = ZARP_TRY(get_required<std::string>(value, "requestId"));
  ack.error = ZARP_TRY(get_optional<std::string>(value, "error"));
  ack.ids = ZARP_TRY(get_optional<std::vector<std::string>>(value, "ids")).value_or(std::vector<std::string>{});
  return ack;
}

bool screen_cat_allowed_from_text(std::string_view text) {
  Result<Json> value = parse_json(text);  // a member given twice or trailing text: unreadable
  if (!value.ok() || !value->is_object()) return false;
  auto allowed = value->find("allowed");
  if (allowed == value->end()) return false;
  return allowed->is_boolean() && allowed->get<bool>();
}

FloatBox::FloatBox(FloatBoxServices services) : services_(std::move(services)) {}

void FloatBox::send(const Json& value) {
  if (services_.send) services_.send(dump_json(value));
}

void FloatBox::install(shell::App& app, std::optional<std::filesystem::path> data_folder) {
  std::optional<std::filesystem::path> path;
  // Stays false without a folder or when the file cannot be read, so permission needs a file that
  // grants it.
  bool allowed = false;
  if (data_folder) {
    path = *data_folder / kScreenCatFile;
    if (Result<std::string> text = read_file(*path, kSettingsBytes); text.ok())
      allowed = screen_cat_allowed_from_text(*text);
  }
  {
    // The file is read before the lock is taken, so status calls do not wait on the disk. enabled_
    // is not stored and starts false until screen_cat_configure sets it.
    std::lock_guard guard(screen_cat_lock_);
    screen_cat_path_ = std::move(path);
    enabled_ = false;
    allowed_ = allowed;
  }
  shell::App* none = nullptr;
  // Succeeds only while app_ is still null, so a later install reloads the settings but keeps the
  // first application.
  app_.compare_exchange_strong(none, &app);
}

void FloatBox::handle_request(std::string_view text) {
  JsonRepeats repeats;
  Result<Json> value = parse_json(utf8_lossy(text), repeats);
  if (!value.ok() || !value->is_object()) return;
  const std::string* action = text_member(*value, "action");
  if (action == nullptr) return;
  if (*action == "ask") {
    Result<AskRequest> request = [&] {
      JsonRepeatsScope scope(repeats);
      return ask_request_from_json(*value);
    }();
    if (request.ok()) ask(std::move(request).value());
  } else if (*action == "stop") {
    stop(text_or_empty(*value, "id"));
  } else if (*action == "agents") {
    auto force = value->find("force");
    const bool forced = force != value->end() && force->is_boolean() && force->get<bool>();
    // Without a thread there is no list to send; the float box asks again.
    (void)services_.start_thread([this, forced] { send_agents(forced); });
  } else if (*action == "open-date") {
    if (const std::string* date = text_member(*value, "date")) open_date(*date);
  } else if (*action == "create" || *action == "undo") {
    write_request(*value, *action);
  }
}

// The question is replaced in one locked step: the older flag is set, then the new id and flag
// take its place. The older thread shares ownership of its own flag, so it still sees the stop
// after question_stop_ has moved on.
void FloatBox::ask(AskRequest request) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard guard(question_lock_);
    if (question_stop_) question_stop_->store(true);
    question_id_ = request.id;
    question_stop_ = flag;
  }
  // Copied before request is moved into the thread's closure, because the failure path below still
  // needs the id.
  const std::string id = request.id;
  Status started = services_.start_thread([this, request = std::move(request), flag] { run_question(request, flag); });
  if (!started) {
    // The question ends at once rather than waiting for an answer forever.
    Json failed = update("error", id);
    failed["message"] = started.error();
    send(failed);
    finish_question(id);
  }
}

void FloatBox::stop(const std::string& id) {
  std::lock_guard guard(question_lock_);
  // The id must match, so a late stop for a replaced question does not end the new one. The id and
  // flag stay set here; run_question clears them when it ends.
  if (question_id_ && *question_id_ == id && question_stop_) question_stop_->store(true);
}

std::optional<std::string> FloatBox::current_question() {
  std::lock_guard guard(question_lock_);
  return question_id_;
}

void FloatBox::finish_question(const std::string& id) {
  std::lock_guard guard(question_lock_);
  // A replaced question that finishes late must not clear its successor. If "7" is asked and then
  // "8", the end of "7" finds "8" here and changes nothing.
  if (question_id_ && *question_id_ == id) {
    question_id_.reset();
    question_stop_.reset();
  }
}

void FloatBox::send_agents(bool force) {
  Json list = Json::array();
  if (services_.agents)
    for (const AgentChoice& agent : services_.agents(force))
      list.push_back(Json{{"id", agent.id}, {"name", agent.name}});
  send(Json{{"type", "agents"}, {"agents", std::move(list)}});
}

void FloatBox::open_date(const std::string& date) {
  shell::App* app = app_.load();
  if (app == nullptr || !date_shaped(date)) return;
  Json payload{{"id", ""},    {"title", ""},   {"date", date},       {"startMin", 0},
               {"endMin", 0}, {"local", true}, {"provider", "local"}};
  // This may run after open_date has returned, so the closure owns the payload and holds the app
  // pointer by value.
  app->post_to_main([app, payload = std::move(payload)] {
    if (app->has_window("main")) {
      app->show_window("main");
      app->unminimize_window("main");
      app->focus_window("main");
    }
    app->emit_to("main", "tray-open", payload);
  });
}

void FloatBox::write_request(const Json& request, const std::string& action) {
  bool active = false;
  {
    std::lock_guard guard(screen_cat_lock_);
    active = enabled_ && allowed_;
  }
  const std::string id = text_or_empty(request, "id");
  const bool create = action == "create";
  const char* member = create ? "items" : "ids";
  const std::size_t limit = create ? kCreateItemsLimit : kUndoIdsLimit;
  auto list = request.find(member);
  // The end test comes first because the later list checks dereference the iterator. For create, 1
  // to 20 entries pass and 21 are rejected; for undo the top is 40. The id limit counts bytes, not
  // characters.
  const bool accepted = list != request.end() && list->is_array() && !id.empty() && active &&
                        id.size() <= kWriteIdBytes && !list->empty() && list->size() <= limit;
  auto written = [&](std::string_view error) {
    Json answer = update("written", id);
    answer["error"] = std::string(error);
    answer["ids"] = Json::array();
    send(answer);
  };
  if (!accepted) return written(errors::kWriteRejected);
  shell::App* app = app_.load();
  if (app == nullptr || !app->has_window("main")) return written(errors::kWindowMissing);
  // No "written" update is sent on this path; screen_cat_ack sends it once the front end has
  // answered.
  app->emit_to("main", kScreenCatActionEvent, Json{{"requestId", id}, {"action", action}, {member, *list}});
}

ScreenCatStatus FloatBox::screen_cat_status() {
  std::lock_guard guard(screen_cat_lock_);
  return {enabled_, allowed_};
}

// enabled_ is set on each call, but the settings file is written only when a given allowed differs
// from the current one. With allowed_ false, a config of enabled true and no allowed leaves the
// file alone and sends the value false.
Result<ScreenCatStatus> FloatBox::screen_cat_configure(const ScreenCatConfig& config) {
  std::lock_guard guard(screen_cat_lock_);
  enabled_ = config.enabled;
  if (config.allowed && *config.allowed != allowed_) {
    allowed_ = *config.allowed;
    if (!screen_cat_path_) return fail(std::string(errors::kScreenCatUnavailable));
    std::error_code ec;
    std::filesystem::create_directories(screen_cat_path_->parent_path(), ec);
    if (ec) return fail(os_error_text(ec.value()));
    ZARP_TRY_STATUS(write_file_atomic(*screen_cat_path_, allowed_ ? R"({"allowed":true})" : R"({"allowed":false})"));
  }
  // Sent with the lock still held, so these updates leave in the order the states were set.
  // services_.send must therefore not call back into the screen_cat methods that take this lock,
  // which is not recursive.
  send(Json{{"type", "enabled"}, {"value", enabled_ && allowed_}});
  return ScreenCatStatus{enabled_, allowed_};
}

void FloatBox::screen_cat_ack(const ScreenCatAck& ack) {
  Json answer = update("written", ack.request_id);
  answer["error"] = ack.error ? Json(*ack.error) : Json(nullptr);
  answer["ids"] = ack.ids;
  send(answer);
}

void FloatBox::run_question(const AskRequest& request, const std::shared_ptr<std::atomic<bool>>& stop) {
  const bool english = english_locale(request.locale);
  // The final update goes out before the question is cleared, so a question does not stop being
  // current while its result is still unsent.
  auto finish = [&](Json final_update) {
    send(final_update);
    finish_question(request.id);
  };
  Result<std::string> prompt = floatbox_prompt(request);
  if (!prompt.ok()) {
    Json failed = update("error", request.id);
    failed["message"] = prompt.error();
    return finish(std::move(failed));
  }

  QuestionRun run;
  run.agent = request.agent;
  run.prompt = std::move(prompt).value();
  if (request.image) run.images.push_back(agent::AgentImage{request.image->mime_type, request.image->data});
  // Every piece goes out as it comes: the runner returns only after its
  // readers ended, so every "delta" is sent before the final update.
  run.send_text = [this, id = request.id](const std::string& piece) {
    Json delta = update("delta", id);
    delta["text"] = piece;
    send(delta);
  };
  // The flag is tested before the runner is called, so a question stopped or replaced while its
  // thread was starting launches no agent and ends as "stopped".
  agent::oneshot::OnceOutcome outcome =
      stop->load()    ? agent::oneshot::OnceOutcome::failure(std::string(agent::oneshot::errors::kStopped))
      : services_.run ? services_.run(run, *stop)
                      : agent::oneshot::OnceOutcome::failure(std::string(agent::oneshot::errors::kUnknownAgent));

  using Kind = agent::oneshot::OnceOutcome::Kind;
  Json final_update;
  if (outcome.kind == Kind::answer) {
    // Deltas carry their pieces untrimmed, while the final text is trimmed. An answer of nothing
    // but white space becomes an error, not an empty "done".
    std::string answer = trim_unicode_space(outcome.text);
    if (answer.empty()) {
      final_update = update("error", request.id);
      final_update["message"] = english ? texts::kNoAnswer.english : texts::kNoAnswer.chinese;
    } else {
      final_update = update("done", request.id);
      final_update["text"] = std::move(answer);
    }
  } else if (outcome.kind == Kind::timeout) {
    final_update = update("error", request.id);
    final_update["message"] = english ? texts::kTimedOut.english : texts::kTimedOut.chinese;
  } else if (outcome.text == agent::oneshot::errors::kStopped) {
    // A stop arrives as a failure whose text is kStopped. That text alone separates it from an
    // ordinary error, so a runner has to return it unchanged.
    final_update = update("stopped", request.id);
    final_update["message"] = outcome.text;
  } else {
    final_update = update("error", request.id);
    final_update["message"] = outcome.text;
  }
  finish(std::move(final_update));
}

FloatBox& program_floatbox() {
  // Never destroyed: question threads may still be finishing at exit.
  static FloatBox* box = new FloatBox(FloatBoxServices{});
  return *box;
}

extern "C" void floatbox_callback(const char* json) {
  if (json != nullptr) program_floatbox().handle_request(json);
}

std::function<agent::oneshot::OnceOutcome(const QuestionRun&, const std::atomic<bool>&)> once_question_runner(
    agent::oneshot::OnceEnvironment env) {
  return [env = std::move(env)](const QuestionRun& run, const std::atomic<bool>& stop) {
    // Tested before the images, so an early stop reports kStopped and not an image error.
    if (stop.load()) return agent::oneshot::OnceOutcome::failure(std::string(agent::oneshot::errors::kStopped));
    if (Status images = agent::prompt::agent_images_validate(run.images); !images)
      return agent::oneshot::OnceOutcome::failure(images.error());
    agent::oneshot::OnceRequest request;
    request.prompt = run.prompt;
    request.limit = run.limit;
    request.images = run.images;
    request.send_text = run.send_text;
    return agent::oneshot::agent_once_request(env, run.agent, request, stop);
  };
}

}  // namespace zarp::floatbox
