/*
 * Runs an agent program once for a single answer and turns whatever happens into an answer, a
 * timeout or a failure text. A request is matched to its agent and program, then goes by transport
 * to the ACP run or the command-line run. Both make a private folder, start the program in it,
 * serve its pipes from threads and poll for stop, end and time limit. On the way out the process
 * group is killed before the threads are joined, and what they collected on standard error is read
 * after that. The outer calls trim the answer, check its length and choose the texts shown for a
 * timeout or an unusable answer.
 */
#include "zarp/agent/oneshot/once.h"

#include <sys/wait.h>

#include <mutex>
#include <thread>

#include "once_folder.h"
#include "zarp/agent/acp/prompt_turn.h"
#include "zarp/agent/defs/command_line.h"
#include "zarp/agent/defs/model_options.h"
#include "zarp/agent/process/agent_output.h"
#include "zarp/agent/process/command_runner.h"
#include "zarp/base/utf8.h"
#include "zarp/runtime/contained.h"

namespace zarp::agent::oneshot {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The agent's last words on standard error as the failure, or the generic
// text when it said nothing.
std::string stderr_failure(const std::string& tail) {
  std::string cleaned = text_cut_last(agent_output_json_extract(tail), kErrorTextChars);
  return cleaned.empty() ? std::string(errors::kNoAnswer) : cleaned;
}

// A failed run's reason: its standard error, else what it said before it
// failed (Claude Code writes an API error, such as the sandbox's network gate
// refusing the model service, as its answer's text and ends with status 1,
// its standard error empty), else the generic text.
std::string failed_run_failure(const std::string& tail, const std::string& said) {
  // The generic text doubles as the sign that standard error held nothing, which is why it is
  // compared here.
  std::string failure = stderr_failure(tail);
  if (failure != errors::kNoAnswer) return failure;
  std::string words = text_cut_last(agent_output_json_extract(said), kErrorTextChars);
  return words.find_first_not_of(" \t\r\n") == std::string::npos ? failure : words;
}

// A process ended by a signal has no exit status, so WIFEXITED is asked first and such a run
// counts as failed.
bool exited_zero(int wait_status) { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

// A one-shot prompt often carries other programs' text (a window's text, a
// screenshot's recognised lines, a transcript, a diff), so the agent answers
// it with no tools that act: Claude Code without its built-in tools (and no
// tool server: --strict-mcp-config without a configuration), Codex without
// its shell and command sessions, apps, browser, computer use, sub-agents,
// goals and web search, on top of its read-only sandbox (what it keeps is
// asking the user and viewing an image). The run's folder is empty and private, inside the
// sandbox of every agent start.
//
// Nor is anything of it kept: a one-shot answer is never resumed, and a
// session file would keep the question's text and picture (a screen
// question's screenshot) in the agent's own folders after the run.
void no_tools_args(const AgentDef& def, std::vector<std::string>& args) {
  if (def.transport == AgentTransport::claude_stream_json) {
    args.insert(args.end(), {"--tools", "", "--no-session-persistence"});
  } else if (def.transport == AgentTransport::codex_json) {
    args.emplace_back("--ephemeral");
    // Each setting is passed as a pair of arguments, -c and its value. The inner quotes of the
    // last one belong to the value, which is read as a quoted string.
    for (const char* value : {"features.shell_tool=false", "features.unified_exec=false", "features.apps=false",
                              "features.browser_use=false", "features.computer_use=false", "features.multi_agent=false",
                              "features.goals=false", "web_search=\"disabled\""}) {
      args.emplace_back("-c");
      args.emplace_back(value);
    }
  }
}

// The model the command line carries and the option arguments for the
// rest of the options; the options' failure text ends the run.
Result<std::vector<std::string>> cli_arguments(const OnceEnvironment& env, const AgentDef& def, const fs::path& program,
                                               const OnceRequest& request, const fs::path& folder) {
  // The request's own model wins over the one in the options. With model "a" and options
  // {"model":"b","effort":"high"} the command line carries "a", and effort marks that there are
  // other options to turn into arguments.
  std::optional<std::string> model = request.model;
  bool other_options = false;
  if (request.options.is_object()) {
    for (const auto& [key, value] : request.options.items()) {
      if (key != "model") other_options = true;
      else if (!model && value.is_string()) model = value.get<std::string>();
    }
  }
  AgentInvocation invocation = agent_command_args(def, std::nullopt, std::nullopt, std::nullopt, model, "ask");
  // Looking up the agent's options is given the program and the runner, so it is skipped when the
  // model is the only choice.
  if (other_options) {
    Json choices = request.options;
    // The choices must name the model that is really used, since an overriding one may differ from
    // what the options said.
    if (model) choices["model"] = *model;
    auto options = ZARP_TRY(agent_config_options(def, program.string(), choices, env.runner));
    ZARP_TRY_STATUS(agent_options_to_args(def.id, invocation.args, choices, options));
  }
  no_tools_args(def, invocation.args);
  // Codex gets its images as files named on the command line, Claude Code as blocks on standard
  // input. The files lie in the run's folder, so the folder has to last as long as the process.
  if (def.id == "codex") {
    for (const fs::path& image : ZARP_TRY(agent_image_files_save(request.images, folder))) {
      invocation.args.push_back("--image=" + image.string());
    }
  }
  return invocation.args;
}

}  // namespace

OnceOutcome agent_once_cli(const OnceEnvironment& env, const AgentDef& def, const fs::path& program,
                           const OnceRequest& request, const std::atomic<bool>& stop) {
  if (stop.load()) return OnceOutcome::failure(std::string(errors::kStopped));
  // Calling an empty std::function would throw, so a missing one is treated like a folder that
  // could not be made.
  Result<fs::path> parent = env.folder_parent ? env.folder_parent() : fail(std::string(errors::kCannotCreateFolder));
  if (!parent) return OnceOutcome::failure(std::string(errors::kCannotCreateFolder));
  // The folder comes before the arguments because images may be saved into it, and it is declared
  // before the child so that it is destroyed after it.
  Result<OnceFolder> folder = OnceFolder::create(*parent);
  if (!folder) return OnceOutcome::failure(folder.error());

  Result<std::vector<std::string>> args = cli_arguments(env, def, program, request, folder->path());
  if (!args) return OnceOutcome::failure(args.error());
  AgentInvocation invocation{std::move(*args), std::nullopt, false};
  Result<ChildProcess> child = sandbox::agent_command_prepare(env.places, def.id, program, invocation, folder->path());
  if (!child) return OnceOutcome::failure(child.error());

  const bool stream_json = def.transport == AgentTransport::claude_stream_json;
  auto written = std::make_shared<InputWriteSlot>();
  // The prompt is written from a thread of its own: one larger than the pipe's buffer blocks until
  // the agent reads, and the agent may itself be waiting for its output to be read.
  std::thread writer = agent_input_writer_thread(
      child->release_input(), stream_json ? kInputModeStreamJson : kInputModePlainText, request.prompt,
      stream_json ? claude_image_blocks(request.images) : std::vector<Json>{}, written);
  auto shared = std::make_shared<StreamReaderShared>();
  std::thread reader = agent_stream_reader_thread(child->release_output(),
                                                  stream_json ? kTransportClaudeStreamJson : kTransportCodexJson,
                                                  shared, request.send_text, &agent_output_json_extract);
  // A plain string filled by the thread through a reference: it may be read only after the join,
  // and every way out from here on has to join first.
  std::string stderr_tail;
  std::thread error_reader([&stderr_tail, fd = child->release_error()] { stderr_tail = stderr_tail_reader(fd); });

  // Killing the group closes every pipe the agent's processes held, so the
  // three threads reach the ends of their streams.
  auto end_run = [&](bool cancel_reader) {
    // A stopped or timed-out run has no use for further output. After a natural end the reader is
    // left to finish, because text still in the pipe belongs to the answer.
    if (cancel_reader) shared->cancel.store(true);
    Result<int> status = child->kill_and_reap();
    writer.join();
    reader.join();
    error_reader.join();
    return status;
  };

  // The limit counts from here; making the folder, looking up options and starting the program are
  // not included.
  const Clock::time_point started = Clock::now();
  for (;;) {
    if (stop.load()) {
      (void)end_run(true);
      return OnceOutcome::failure(std::string(errors::kStopped));
    }
    Result<bool> ended = child->has_ended();
    // When the state of the process cannot be asked, the run is ended as well instead of polling
    // on.
    if (!ended || *ended) {
      Result<int> status = end_run(false);
      // An error reported in the stream outranks both the exit status and any text received before
      // it. Its beginning is kept, while of standard error the end is kept.
      std::string error = shared->last_error.get();
      if (!error.empty())
        return OnceOutcome::failure(text_cut_first(agent_output_json_extract(error), kErrorTextChars));
      std::string answer = shared->text.get();
      // Text from a run that failed is not passed off as an answer; it only serves as the reason
      // when standard error is empty.
      if (!status || !exited_zero(*status)) return OnceOutcome::failure(failed_run_failure(stderr_tail, answer));
      if (!answer.empty()) return OnceOutcome::answer(std::move(answer));
      return OnceOutcome::failure(stderr_failure(stderr_tail));
    }
    // Checked after the end of the process, so a run found finished at this poll still gives its
    // answer even if the limit has just passed. A timeout is noticed roughly one poll interval
    // late at most.
    if (Clock::now() - started > request.limit) {
      (void)end_run(true);
      return OnceOutcome::timeout();
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Unlike the command-line run, this one waits for the protocol conversation to finish, not for the
// process to end: a program may well keep running after its answer. The conversation blocks, so it
// has a thread of its own and the loop here only looks for its result.
OnceOutcome agent_once_acp(const OnceEnvironment& env, const AgentDef& def, const fs::path& program,
                           const OnceRequest& request, const std::atomic<bool>& stop) {
  if (stop.load()) return OnceOutcome::failure(std::string(errors::kStopped));
  Result<fs::path> parent = env.folder_parent ? env.folder_parent() : fail(std::string(errors::kCannotCreateFolder));
  if (!parent) return OnceOutcome::failure(std::string(errors::kCannotCreateFolder));
  Result<OnceFolder> folder = OnceFolder::create(*parent);
  if (!folder) return OnceOutcome::failure(folder.error());

  std::optional<std::string> model;
  // The model is taken from the options alone; request.model is not looked at here. An empty text
  // counts as no model.
  if (request.options.is_object()) {
    if (auto m = request.options.find("model");
        m != request.options.end() && m->is_string() && !m->get<std::string>().empty()) {
      model = m->get<std::string>();
    }
  }
  AgentInvocation invocation = agent_command_args(def, std::nullopt, std::nullopt, std::nullopt, model, "ask");
  Result<ChildProcess> child = sandbox::agent_command_prepare(env.places, def.id, program, invocation, folder->path());
  if (!child) return OnceOutcome::failure(child.error());

  // This is the protocol client's own request type, not the OnceRequest of this namespace.
  acp::OnceRequest acp;
  acp.agent_id = std::string(def.id);
  if (def.auth_method) acp.auth_method = std::string(*def.auth_method);
  acp.folder = folder->path();
  acp.prompt = request.prompt;
  acp.options = request.options.is_object() ? request.options : Json::object();
  // Cursor took its model on the command line.
  if (def.id == "cursor") acp.options.erase("model");
  acp.image_blocks = acp_image_blocks(request.images);
  acp.on_chunk = request.send_text;

  struct Outcome {
    std::mutex lock;
    std::optional<Result<std::string>> value;
  };
  auto outcome = std::make_shared<Outcome>();
  // Once released, the two descriptors are no longer the child's to close. The thread hands them
  // to the client or, if one of them is missing, closes the other itself.
  const int input = child->release_input();
  const int output = child->release_output();
  std::thread talker([outcome, input, output, acp = std::move(acp)] {
    // This text stays as the result when there is no pair of pipes to talk over.
    Result<std::string> answer = fail(std::string(errors::kCannotConnectAcp));
    if (input >= 0 && output >= 0) {
      // An exception leaving a thread's function would end the whole application, so it is turned
      // into a failed answer.
      answer = runtime::catch_everything([&] { return acp::acp_once_client(input, output, acp); },
                                         [] { return Result<std::string>(fail(std::string(errors::kNoAnswer))); });
    } else {
      if (input >= 0) ::close(input);
      if (output >= 0) ::close(output);
    }
    std::lock_guard guard(outcome->lock);
    outcome->value = std::move(answer);
  });
  std::string stderr_tail;
  std::thread error_reader([&stderr_tail, fd = child->release_error()] { stderr_tail = stderr_tail_reader(fd); });

  // Copies the result under the lock and leaves it in place; an empty optional means the
  // conversation is still going on.
  auto take = [&]() -> std::optional<Result<std::string>> {
    std::lock_guard guard(outcome->lock);
    return outcome->value;
  };
  OnceOutcome result = OnceOutcome::failure(std::string(errors::kNoAnswer));
  const Clock::time_point started = Clock::now();
  for (;;) {
    // The order decides ties: a stop wins over an answer that is ready, and a ready answer wins
    // over a limit that has just passed.
    if (stop.load()) {
      result = OnceOutcome::failure(std::string(errors::kStopped));
      break;
    }
    if (std::optional<Result<std::string>> value = take()) {
      result = *value ? OnceOutcome::answer(**value) : OnceOutcome::failure(value->error());
      break;
    }
    if (Clock::now() - started > request.limit) {
      result = OnceOutcome::timeout();
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  (void)child->kill_and_reap();  // the outcome is decided; only the group's end matters
  // The kill closes the agent's ends of the pipes, which lets both threads finish; stderr_tail may
  // be read only after its thread has been joined.
  talker.join();
  error_reader.join();
  // What the program wrote on standard error says more than the client's own text, so it replaces
  // it. For example "探测没有完成" gives way to a message about a missing sign-in. A stop keeps its
  // text, and answers and timeouts are left alone.
  if (result.kind == OnceOutcome::Kind::failure && result.text != errors::kStopped) {
    if (std::string tail = text_cut_last(agent_output_json_extract(stderr_tail), kErrorTextChars); !tail.empty()) {
      result.text = std::move(tail);
    }
  }
  return result;
}

// The data is passed on as it came, without decoding, so a broken image is not noticed here.
std::vector<Json> acp_image_blocks(const std::vector<AgentImage>& images) {
  std::vector<Json> blocks;
  for (const AgentImage& image : images) {
    Json block = Json::object();
    block["type"] = "image";
    block["mimeType"] = image.media_type;
    block["data"] = image.data;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

OnceOutcome agent_once_request(const OnceEnvironment& env, std::string_view agent_id, const OnceRequest& request,
                               const std::atomic<bool>& stop) {
  if (stop.load()) return OnceOutcome::failure(std::string(errors::kStopped));
  const AgentDef* def = agent_def_find(agent_id);
  if (def == nullptr) return OnceOutcome::failure(std::string(errors::kUnknownAgent));
  // Without a search_path function the program is looked up with an empty search path.
  std::optional<std::string> program =
      agent_program_locate(*def, env.search_path ? env.search_path() : std::string(), env.runner);
  if (!program) return OnceOutcome::failure(std::string(errors::kProgramNotFound) + std::string(def->program));
  // Every transport other than ACP goes to the command-line run, which treats anything that is not
  // Claude's stream as Codex output.
  return def->transport == AgentTransport::acp_json_rpc ? agent_once_acp(env, *def, *program, request, stop)
                                                        : agent_once_cli(env, *def, *program, request, stop);
}

OnceAnswer agent_once(const OnceEnvironment& env, std::string_view agent_id, std::string_view prompt,
                      const std::atomic<bool>& stop, const Json& options, std::chrono::seconds limit,
                      std::size_t max_chars) {
  OnceRequest request;
  request.prompt = std::string(prompt);
  request.limit = limit;
  // Options that are not an object, such as null, are taken as none.
  request.options = options.is_object() ? options : Json::object();
  OnceOutcome outcome = agent_once_request(env, agent_id, request, stop);
  switch (outcome.kind) {
    case OnceOutcome::Kind::timeout: return {OnceAnswer::Kind::timeout, {}};
    case OnceOutcome::Kind::failure: return {OnceAnswer::Kind::failure, std::move(outcome.text)};
    case OnceOutcome::Kind::answer: break;
  }
  std::string answer = trim_unicode_space(outcome.text);
  // Length is counted in characters, not bytes: 6000 Chinese characters take about 18000 bytes in
  // UTF-8 and still fit a limit of 6000. A longer answer is refused whole rather than cut.
  if (answer.empty() || scalar_count(answer) > max_chars) return {OnceAnswer::Kind::no_content, {}};
  return {OnceAnswer::Kind::text, std::move(answer)};
}

namespace {

// Timeout and no content carry no text of their own, so the caller supplies both; a failure passes
// on the text it came with.
Result<std::string> answer_or_text(OnceAnswer answer, std::string_view timed_out, std::string_view no_content) {
  switch (answer.kind) {
    case OnceAnswer::Kind::text: return std::move(answer.text);
    case OnceAnswer::Kind::timeout: return fail(std::string(timed_out));
    case OnceAnswer::Kind::no_content: return fail(std::string(no_content));
    case OnceAnswer::Kind::failure: break;
  }
  return fail(std::move(answer.text));
}

}  // namespace

Result<std::string> agent_once_summary(const OnceEnvironment& env, std::string_view agent_id, std::string_view prompt,
                                       const std::atomic<bool>& stop, const Json& options) {
  return answer_or_text(agent_once(env, agent_id, prompt, stop, options, std::chrono::seconds(90), 6000),
                        errors::kSummaryTimedOut, errors::kNoSummary);
}

Result<std::string> agent_once_answer(const OnceEnvironment& env, std::string_view agent_id, std::string_view prompt,
                                      const std::atomic<bool>& stop, const Json& options) {
  return answer_or_text(agent_once(env, agent_id, prompt, stop, options, std::chrono::seconds(55), 4000),
                        errors::kAnswerTimedOut, errors::kNoContent);
}

}  // namespace zarp::agent::oneshot
