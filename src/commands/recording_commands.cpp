/*
 * Exposes the recording session, the folder of pending recordings and the transcript requests as
 * commands. Starting, pausing, stopping and cancelling run as blocking jobs that receive a way to
 * post work to the main thread. Status and folder commands answer directly on the main thread.
 * Transcript calls leave through the function given at registration, so nothing here knows how
 * they are sent.
 */
#include "zarp/commands/recording_commands.h"

#include "zarp/base/command_args.h"

namespace zarp::commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;
namespace rec = recording;

namespace {

// Keeps a pointer to the app, which must outlive the returned function. The true it returns says
// that the work was handed over, not that it has run.
rec::MainPost main_post(shell::App& app) {
  shell::App* target = &app;
  return [target](std::function<void()> fn) {
    target->post_to_main(std::move(fn));
    return true;
  };
}

// Each record goes through its own writer and is parsed back, so the reply has the same members as
// the written form. No records give an empty array, not null.
Json records_json(const std::vector<rec::PendingRecording>& records) {
  Json out = Json::array();
  for (const rec::PendingRecording& record : records)
    out.push_back(parse_json(rec::write_pending_recording(record)).value());
  return out;
}

}  // namespace

void register_recording_commands(dispatch::CommandRegistry& registry, rec::RecordingSession& session,
                                 rec::TranscriptionRequest transcriptions) {
  // The handlers and their jobs hold this pointer, so the session must outlive them.
  rec::RecordingSession* s = &session;
  registry.add("recording_available", dispatch::Kind::main_thread,
               [](CommandCall&) -> Result<Json> { return Json(true); });
  registry.add_blocking("recording_start", [s](CommandCall& call) -> Result<BlockingJob> {
    std::string task_id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "taskId"));
    std::string owner = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "owner"));
    return BlockingJob([s, post = main_post(call.app), task_id, owner] { return s->start(post, task_id, owner); });
  });
  registry.add("recording_status", dispatch::Kind::main_thread,
               [s](CommandCall&) -> Result<Json> { return s->status(); });
  registry.add_blocking("recording_set_paused", [s](CommandCall& call) -> Result<BlockingJob> {
    const bool paused = ZARP_TRY(read_arg<bool>(call.name(), call.args(), "paused"));
    return BlockingJob([s, post = main_post(call.app), paused] { return s->set_paused(post, paused); });
  });
  registry.add_blocking("recording_stop", [s](CommandCall& call) -> Result<BlockingJob> {
    return BlockingJob([s, post = main_post(call.app)] { return s->stop(post); });
  });
  registry.add_blocking("recording_cancel", [s](CommandCall& call) -> Result<BlockingJob> {
    std::string id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "id"));
    return BlockingJob([s, post = main_post(call.app), id] { return s->cancel(post, id); });
  });

  registry.add("recording_pending", dispatch::Kind::main_thread, [s](CommandCall&) -> Result<Json> {
    // The folder is asked for on each call rather than kept, so a failure to get it fails this one
    // command only.
    const rec::RecordingsFolder folder = ZARP_TRY(s->recordings());
    return records_json(folder.pending());
  });
  using FolderStep = Status (rec::RecordingsFolder::*)(std::string_view) const;
  // Three commands differ only in the folder method they call, so they share one handler. The
  // first entry spells out the pair type and the others follow it.
  for (const auto& [name, step] :
       {std::pair<const char*, FolderStep>{"recording_mark_transcribed", &rec::RecordingsFolder::mark_transcribed},
        {"recording_clear_job", &rec::RecordingsFolder::clear_job},
        {"recording_discard", &rec::RecordingsFolder::discard}}) {
    // The step is captured by value, since the table ends with the loop while the handler stays
    // registered.
    registry.add(name, dispatch::Kind::main_thread, [s, step](CommandCall& call) -> Result<Json> {
      const std::string id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "id"));
      const rec::RecordingsFolder folder = ZARP_TRY(s->recordings());
      ZARP_TRY_STATUS((folder.*step)(id));
      return Json(nullptr);
    });
  }

  // The command name settles the HTTP method: recording_transcript sends GET and
  // recording_transcript_delete sends DELETE. The methods are string literals, so the captured
  // pointers stay valid in later jobs.
  for (const auto& [name, method] : {std::pair<const char*, const char*>{"recording_transcript", "GET"},
                                     {"recording_transcript_delete", "DELETE"}}) {
    registry.add_blocking(name, [transcriptions, method](CommandCall& call) -> Result<BlockingJob> {
      std::string owner = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "owner"));
      std::string job = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "job"));
      return BlockingJob([transcriptions, method, owner, job] { return transcriptions(owner, method, job); });
    });
  }
}

}  // namespace zarp::commands
