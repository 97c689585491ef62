/*
 * Connects the front end's cloud commands to the account, workspace and credential code. Short
 * requests read their arguments, then return a job for the blocking pool, either under the account
 * lock or without it. Long ones (web sign-in, AI streams, attachments, recordings) are deferred:
 * they return once accepted and answer later through a reply, holding the account lock only around
 * account and session checks or the final exchange. Their steps run inside contained(), so that
 * after an exception the lock is still freed and an answer still goes out.
 */
#include "zarp/commands/cloud_commands.h"

#include <cstdlib>

#include "zarp/base/command_args.h"
#include "zarp/cloud_account/db_ready.h"
#include "zarp/cloud_account/installation_identity.h"
#include "zarp/cloud_auth/account_commands.h"
#include "zarp/cloud_auth/account_lock.h"
#include "zarp/cloud_auth/ai_stream.h"
#include "zarp/cloud_auth/attachments.h"
#include "zarp/cloud_auth/backend_attempt.h"
#include "zarp/cloud_auth/settings.h"
#include "zarp/cloud_auth/transcriptions.h"
#include "zarp/cloud_oauth/web_sign_in.h"
#include "zarp/cloud_workspace/cloud_change.h"
#include "zarp/cloud_workspace/workspace_state.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/commands/dispatch/channel_args.h"
#include "zarp/commands/sign_in_browser.h"
#include "zarp/credentials/keychain_import.h"
#include "zarp/credentials/store.h"
#include "zarp/db/main_database.h"
#include "zarp/runtime/contained.h"
#include "zarp/runtime/runtime.h"

#ifdef ZARP_SERVICE_TEST_HOOKS
#include "zarp/app/config/service_test_hooks.h"
#endif

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;
using dispatch::optional_arg;

namespace {

constexpr const char* kInterrupted = "后台任务已中断";

Result<cloud_auth::CloudConfig> config_arg(const CommandCall& call) {
  return read_arg_with<cloud_auth::CloudConfig>(call.name(), call.args(), "config", cloud_auth::cloud_config_record);
}

// Arguments are read before the job is built, so a bad one fails the call with no work queued. The
// job owns its values because it runs after this function has returned. A missing body is passed
// on as an empty optional.
Result<BlockingJob> cloud_request(CommandCall& call) {
  auto owner = ZARP_TRY(arg<std::string>(call, "owner"));
  auto method = ZARP_TRY(arg<std::string>(call, "method"));
  auto path = ZARP_TRY(arg<std::string>(call, "path"));
  auto body = ZARP_TRY(optional_arg<Json>(call, "body"));
  return BlockingJob([owner = std::move(owner), method = std::move(method), path = std::move(path),
                      body = std::move(body)] { return cloud_auth::run_cloud_request(owner, method, path, body); });
}

Result<BlockingJob> cloud_logout(CommandCall& call) {
  auto owner = ZARP_TRY(arg<std::string>(call, "owner"));
  return BlockingJob([owner = std::move(owner)] { return cloud_auth::run_cloud_logout(owner); });
}

Result<BlockingJob> cloud_sign_in(CommandCall& call) {
  auto config = ZARP_TRY(config_arg(call));
  auto email = ZARP_TRY(arg<std::string>(call, "email"));
  auto password = ZARP_TRY(arg<std::string>(call, "password"));
  return BlockingJob([config = std::move(config), email = std::move(email), password = std::move(password)] {
    return cloud_auth::run_cloud_sign_in(config, email, password);
  });
}

Result<BlockingJob> cloud_accounts(CommandCall&) {
  return BlockingJob([] { return cloud_auth::run_cloud_accounts(); });
}

// Snapshot and metadata share this, so both give the same JSON shape; commit fills the same state
// type to match.
Result<Json> workspace_reply(Result<cloud_workspace::CloudWorkspaceState> state) {
  if (!state.ok()) return state.failure();
  return cloud_workspace::cloud_workspace_state_json(*state);
}

Result<BlockingJob> cloud_snapshot(CommandCall&) {
  return BlockingJob([] { return workspace_reply(cloud_workspace::run_cloud_snapshot()); });
}

Result<BlockingJob> cloud_metadata(CommandCall& call) {
  auto known = ZARP_TRY(optional_arg<std::string>(call, "knownGeneration"));
  return BlockingJob(
      [known = std::move(known)] { return workspace_reply(cloud_workspace::run_cloud_metadata(known)); });
}

Result<BlockingJob> cloud_commit(CommandCall& call) {
  auto owner = ZARP_TRY(arg<std::string>(call, "owner"));
  auto generation = ZARP_TRY(arg<std::string>(call, "generation"));
  auto diff = ZARP_TRY(arg<Json>(call, "diff"));
  auto document = ZARP_TRY(optional_arg<Json>(call, "document"));
  auto read_document = ZARP_TRY(arg<bool>(call, "readDocument"));
  return BlockingJob([owner = std::move(owner), generation = std::move(generation), diff = std::move(diff),
                      document = std::move(document), read_document]() -> Result<Json> {
    auto changed = ZARP_TRY(cloud_workspace::apply_cloud_change(owner, generation, diff, document, read_document));
    cloud_workspace::CloudWorkspaceState reply;
    reply.owner = std::move(changed.owner);
    reply.generation = std::move(changed.generation);
    reply.document = std::move(changed.document);
    reply.notice = std::move(changed.notice);
    return cloud_workspace::cloud_workspace_state_json(reply);
  });
}

Result<BlockingJob> cloud_activate_account(CommandCall& call) {
  cloud_auth::ActivationRequest request;
  request.owner = ZARP_TRY(arg<std::string>(call, "owner"));
  request.expected_owner = ZARP_TRY(arg<std::string>(call, "expectedOwner"));
  request.generation = ZARP_TRY(arg<std::string>(call, "generation"));
  request.import_local = ZARP_TRY(arg<bool>(call, "importLocal"));
  request.projection = ZARP_TRY(optional_arg<Json>(call, "projection"));
  return BlockingJob([request = std::move(request)] { return cloud_auth::run_cloud_activate_account(request); });
}

Result<BlockingJob> cloud_switch_account(CommandCall& call) {
  auto expected_owner = ZARP_TRY(arg<std::string>(call, "expectedOwner"));
  auto generation = ZARP_TRY(arg<std::string>(call, "generation"));
  auto owner = ZARP_TRY(arg<std::string>(call, "owner"));
  return BlockingJob(
      [expected_owner = std::move(expected_owner), generation = std::move(generation), owner = std::move(owner)] {
        // All three arguments are strings, so the compiler can't catch a swap: the expected owner
        // goes first and the requested owner last.
        return cloud_auth::run_cloud_switch_account(expected_owner, generation, owner);
      });
}

// The cause stays in the core: the front end's analytics only need to know
// there is no identity. The first call creates and synchronises the file, so
// the work runs on the blocking pool, never on the main thread.
Result<BlockingJob> desktop_analytics_identity(CommandCall&) {
  return BlockingJob([]() -> Result<Json> {
    const std::optional<std::filesystem::path> data = credentials::resolve_data_folder();
    if (!data) return fail(cloud_account::errors::kIdentityUnavailable);
    auto id = cloud_account::load_or_create_installation_id(*data / cloud_account::kAnalyticsFolder);
    if (!id.ok()) return fail(cloud_account::errors::kIdentityUnavailable);
    return Json{{"installationId", *id}, {"environment", "production"}};
  });
}

// The ten service keys, then the cloud session of every account on this
// device (its binding's credential id, or the owner of an unbound account).
Result<std::vector<credentials::Key>> legacy_import_keys() {
  auto conn = ZARP_TRY(db::db_open());
  // COALESCE takes the binding's credential id or, where the LEFT JOIN found no binding and gives
  // NULL, the owner. An account "a" bound to "c1" yields "c1"; an unbound "b" yields "b".
  auto rows = ZARP_TRY(conn.query_all(
      "SELECT COALESCE(b.credential_id,a.owner) FROM cloud_accounts a LEFT JOIN cloud_account_bindings b "
      "ON b.owner=a.owner"));
  std::vector<credentials::Key> keys = credentials::legacy_keychain_account_keys();
  // One unreadable row fails the whole call, so the import doesn't start with an incomplete list.
  for (const auto& row : rows)
    keys.push_back(credentials::Key{credentials::cloud_session_service(), ZARP_TRY(db::sqlite::row_get_text(row, 0))});
  return keys;
}

// Keys that couldn't be imported are listed in a successful reply, each with its account as id and
// its service as scope; only a failure to build the list or to run the import fails the command.
Result<Json> credential_import_legacy(const std::optional<keychain::Keychain>& legacy_keychain) {
  const std::vector<credentials::Key> keys = ZARP_TRY(legacy_import_keys());
  credentials::KeychainImportPlaces places = credentials::process_keychain_import_places();
  if (legacy_keychain) places.keychain = *legacy_keychain;
  const credentials::KeychainImportResult result = ZARP_TRY(credentials::legacy_keychain_import(places, keys));
  Json failed = Json::array();
  for (const credentials::Key& key : result.failed) failed.push_back(Json{{"id", key.account}, {"scope", key.service}});
  return Json{{"imported", result.imported}, {"failed", std::move(failed)}};
}

// A throw from step becomes a kInterrupted failure of the step's own result type, so the code
// after it still runs: guards are dropped and the caller gets its answer. The step must therefore
// return a type that fail() converts to.
template <typename F>
auto contained(F&& step) -> decltype(step()) {
  return runtime::catch_everything(step, [] { return fail(kInterrupted); });
}

// Travels from the browser wait through the lock to the exchange. Holding the permit in a
// shared_ptr keeps the struct copyable; a unique_ptr would make it, and each closure that captures
// it, move-only.
struct WebSignIn {
  cloud_auth::CloudConfig config;  // normalised once the wait starts
  std::optional<std::string> locale;
  std::optional<std::string> theme;
  std::shared_ptr<cloud_oauth::WebSignInPermit> permit;
};

// The build's web application; test builds may name the fake's
// (ZARP_TEST_ONLY_CLOUD_WEB_APP_ORIGIN, docs/calendar-test-services.md).
std::string web_app_origin() {
#ifdef ZARP_SERVICE_TEST_HOOKS
  if (const char* origin = std::getenv("ZARP_TEST_ONLY_CLOUD_WEB_APP_ORIGIN"); origin != nullptr && *origin != '\0')
    return origin;
#endif
  return cloud_auth::cloud_settings().web_app_origin;
}

// The browser's part: the database guard, the configuration, the wait.
Result<cloud_oauth::WebCallback> wait_in_browser(WebSignIn& sign_in, const oauth::BrowserOpener& browser) {
  // The opened connection is dropped at once; the call is there so that an unusable database stops
  // the sign-in before the browser opens.
  ZARP_TRY(db::db_open());
  ZARP_TRY_STATUS(cloud_account::ensure_cloud_db_ready());
  // Written back into sign_in, because the exchange later reads the same config and must use the
  // normalised form.
  sign_in.config = ZARP_TRY(cloud_auth::cloud_config_normalize(sign_in.config));
  return cloud_oauth::wait_for_web_callback(sign_in.config, web_app_origin(), sign_in.locale, sign_in.theme, browser);
}

// Runs in three stages: arguments and permit on the calling thread, the browser wait on the pool
// without the account lock, then the exchange on the pool with it. Other cloud commands can thus
// run while the user is still in the browser. A failure returned from here comes before anything
// is spawned; after ok() the outcome arrives only through reply.
Status cloud_sign_in_google(CommandCall& call, dispatch::Reply reply, const oauth::BrowserOpener& browser) {
  WebSignIn sign_in;
  sign_in.config = ZARP_TRY(config_arg(call));
  sign_in.locale = ZARP_TRY(optional_arg<std::string>(call, "locale"));
  sign_in.theme = ZARP_TRY(optional_arg<std::string>(call, "theme"));
  // One web sign-in at a time: a second call is told busy at once instead of queuing. The permit
  // is taken after the arguments are read, so a malformed call doesn't hold it.
  std::unique_ptr<cloud_oauth::WebSignInPermit> permit = cloud_oauth::WebSignInPermit::try_take();
  if (!permit) return fail(FailureCode::cloud_workspace_busy);
  sign_in.permit = std::move(permit);
  runtime::Runtime* rt = call.runtime;
  shell::App* app = &call.app;
  rt->spawn_blocking_detached([rt, app, browser, reply, sign_in = std::move(sign_in)]() mutable {
    Result<cloud_oauth::WebCallback> callback = contained([&] { return wait_in_browser(sign_in, browser); });
    if (!callback.ok()) {
      // Freed before the reply, so that a retry sent on receiving it isn't refused as busy.
      sign_in.permit.reset();
      return reply(callback.failure());
    }
    // The code is here: the exchange and the records wait for the account lock.
    cloud_auth::cloud_account_lock().lock([rt, app, reply, sign_in = std::move(sign_in),
                                           callback =
                                               std::move(callback).value()](runtime::AsyncLock::Guard held) mutable {
      // Moved on, so that only the exchange keeps the permit and the lock.
      rt->spawn_blocking_detached([app, reply, sign_in = std::move(sign_in), callback = std::move(callback),
                                   held = std::move(held)]() mutable {
        Result<Json> account =
            contained([&] { return cloud_auth::finish_web_sign_in(sign_in.config, callback.code, callback.verifier); });
        if (account.ok()) {
          // The user was last in the browser, so the app brings its window forward. That is posted
          // to the main thread, as this job runs on the pool; without a main window nothing
          // happens.
          app->post_to_main([app] {
            if (app->has_window("main")) app->focus_window("main");
          });
        }
        // Lock and permit go before the reply, so that the caller's next cloud command doesn't
        // find them still held by this one.
        held.reset();
        sign_in.permit.reset();
        reply(std::move(account));
      });
    });
  });
  return ok();
}

// Runs `step` on the blocking pool once it holds the cloud account lock;
// the step frees the lock by dropping the guard. Waiting parks no thread.
void with_account_lock(runtime::Runtime* rt, std::function<void(runtime::AsyncLock::Guard)> step) {
  // The lock's callback does nothing but pass the guard to a pool job, where the step may block.
  // The guard is moved along, so the lock stays held without a gap between being granted and the
  // step's start.
  cloud_auth::cloud_account_lock().lock([rt, step = std::move(step)](runtime::AsyncLock::Guard held) {
    rt->spawn_blocking_detached([step, held = std::move(held)]() mutable { step(std::move(held)); });
  });
}

// One AI stream from its registration to its answer. The lock is held only
// for the account checks, never while the reply streams.
struct AiStreamRun {
  std::string owner;
  cloud_auth::AiStream stream;
  std::shared_ptr<shell::Channel> channel;
  dispatch::Reply reply;
  runtime::Runtime* rt = nullptr;
  std::string url{};

  // Unregisters first, so that the id is free once the caller learns the end.
  void finish(Result<Json> outcome) {
    stream.guard.reset();
    reply(std::move(outcome));
  }
  // Has a side effect: when it returns true the caller has already been answered and the guard is
  // gone, so the code must return at once and call neither this nor finish() again.
  bool cancelled() {
    if (!stream.guard->cancelled()) return false;
    finish(fail(FailureCode::ai_cancelled));
    return true;
  }
};

// One attempt: credentials under the lock, then the stream without it. attempt is 1 or 2, and
// attempt == 2 tells both the credential call and the send call that this is the repeat.
void ai_stream_attempt(const std::shared_ptr<AiStreamRun>& run, int attempt) {
  with_account_lock(run->rt, [run, attempt](runtime::AsyncLock::Guard held) {
    // The wait for the lock can be long, so an abort that came in meanwhile is noticed before any
    // credentials are read.
    if (run->cancelled()) return;
    auto credentials = contained([&] { return cloud_auth::attempt_credentials(run->owner, attempt == 2); });
    held.reset();
    if (!credentials.ok()) return run->finish(credentials.failure());
    const cloud_auth::AiEventSink sink = [&run](const Json& event) {
      run->channel->send(event);
      return true;
    };
    auto sent = contained([&] {
      return cloud_auth::ai_stream_send(run->owner, run->url, run->stream, credentials->session, attempt == 2, sink);
    });
    if (!sent.ok()) return run->finish(sent.failure());
    // The repeat queues for the lock again, since it was released above and the account may have
    // changed in between.
    if (*sent == cloud_auth::AiAttempt::retry) return ai_stream_attempt(run, 2);
    // The final answer is null: the events have already gone out through the channel.
    run->finish(Json(nullptr));
  });
}

Status cloud_ai_stream(CommandCall& call, dispatch::Reply reply) {
  auto owner = ZARP_TRY(arg<std::string>(call, "owner"));
  auto body = ZARP_TRY(arg<Json>(call, "body"));
  std::shared_ptr<shell::Channel> channel = ZARP_TRY(dispatch::channel_arg(call, "onEvent"));
  // Registers the stream before the lock is requested, so cloud_ai_abort can reach it while it is
  // still waiting.
  cloud_auth::AiStream stream = ZARP_TRY(cloud_auth::ai_stream_prepare(owner, body));
  auto run = std::make_shared<AiStreamRun>(
      AiStreamRun{std::move(owner), std::move(stream), std::move(channel), std::move(reply), call.runtime});
  with_account_lock(run->rt, [run](runtime::AsyncLock::Guard held) {
    if (run->cancelled()) return;
    Status checked = contained([&] { return cloud_auth::ai_stream_account_check(run->owner); });
    held.reset();
    if (!checked.ok()) return run->finish(checked.failure());
    // The address is looked up after the lock is released, and once for both attempts.
    auto url = contained([&] { return cloud_auth::ai_stream_url(run->owner); });
    if (!url.ok()) return run->finish(url.failure());
    run->url = std::move(url).value();
    ai_stream_attempt(run, 1);
  });
  return ok();
}

// Registered for the main thread and without the account lock, so an abort doesn't wait behind
// another command.
Result<Json> cloud_ai_abort(CommandCall& call) {
  auto owner = ZARP_TRY(arg<std::string>(call, "owner"));
  auto id = ZARP_TRY(arg<std::string>(call, "id"));
  return cloud_auth::cloud_ai_abort(owner, id);
}

// One attachment transfer, attempted at most twice: the lock is held only
// while each attempt's account and session are checked.
void attachment_attempt(runtime::Runtime* rt, std::shared_ptr<const cloud_auth::AttachmentTransfer> transfer,
                        dispatch::Reply reply, int attempt) {
  with_account_lock(rt, [rt, transfer, reply, attempt](runtime::AsyncLock::Guard held) {
    auto credentials = contained([&] { return cloud_auth::attempt_credentials(transfer->owner, attempt == 2); });
    held.reset();
    if (!credentials.ok()) return reply(credentials.failure());
    auto status = contained([&] { return cloud_auth::attachment_send(*transfer, credentials->session, attempt == 2); });
    if (!status.ok()) return reply(status.failure());
    // An empty optional asks for the repeat; a failure was answered above, and a value is the
    // final status, unwrapped below once from the Result and once from the optional.
    if (!status->has_value()) return attachment_attempt(rt, transfer, reply, 2);
    reply(Json(**status));
  });
}

// Upload and download differ only in direction. Preparation runs on the pool and outside the lock;
// a failure there is answered without any attempt.
Status cloud_attachment(CommandCall& call, dispatch::Reply reply, cloud_auth::AttachmentDirection direction) {
  auto owner = ZARP_TRY(arg<std::string>(call, "owner"));
  auto id = ZARP_TRY(arg<std::string>(call, "id"));
  runtime::Runtime* rt = call.runtime;
  rt->spawn_blocking_detached([rt, owner = std::move(owner), id = std::move(id), direction, reply]() mutable {
    auto transfer =
        contained([&] { return cloud_auth::attachment_prepare(std::move(owner), std::move(id), direction); });
    if (!transfer.ok()) return reply(transfer.failure());
    // Both attempts share this one prepared transfer, which is const so that the first can't alter
    // what the second sends.
    attachment_attempt(rt, std::make_shared<const cloud_auth::AttachmentTransfer>(std::move(transfer).value()), reply,
                       1);
  });
  return ok();
}

// One transcription call, attempted at most twice like an attachment.
void transcription_attempt(runtime::Runtime* rt, std::shared_ptr<const cloud_auth::TranscriptionCall> call,
                           TranscriptionDone done, int attempt) {
  // Same pattern as attachment_attempt, but the typed reply goes to done instead of straight to
  // the front end, which lets recording_upload note the job before it answers.
  with_account_lock(rt, [rt, call, done, attempt](runtime::AsyncLock::Guard held) {
    auto credentials = contained([&] { return cloud_auth::attempt_credentials(call->owner, attempt == 2); });
    held.reset();
    if (!credentials.ok()) return done(credentials.failure());
    auto sent = contained([&] { return cloud_auth::transcription_send(*call, credentials->session, attempt == 2); });
    if (!sent.ok()) return done(sent.failure());
    if (!sent->has_value()) return transcription_attempt(rt, call, done, 2);
    done(std::move(**sent));
  });
}

Result<std::filesystem::path> default_recordings_folder() {
  std::filesystem::path data = ZARP_TRY(db::app_support_dir());
  return data / "recordings";
}

Status recording_upload(CommandCall& call, dispatch::Reply reply,
                        const std::function<Result<std::filesystem::path>()>& recordings_folder) {
  // Only the arguments are read on the calling thread. From the spawn on, each early exit sends
  // its own reply, as the Status returned here only tells that the call was accepted.
  auto owner = ZARP_TRY(arg<std::string>(call, "owner"));
  auto id = ZARP_TRY(arg<std::string>(call, "id"));
  runtime::Runtime* rt = call.runtime;
  rt->spawn_blocking_detached([rt, owner = std::move(owner), id = std::move(id), reply, recordings_folder]() mutable {
    // Checked before the folder is resolved, so a malformed id doesn't reach the file preparation.
    if (!cloud_auth::is_recording_id(id)) return reply(fail(cloud_auth::kRecordingInvalid));
    auto folder = contained([&] { return recordings_folder ? recordings_folder() : default_recordings_folder(); });
    if (!folder.ok()) return reply(folder.failure());
    auto prepared = contained([&] { return cloud_auth::recording_upload_prepare(owner, id, *folder); });
    if (!prepared.ok()) return reply(prepared.failure());
    // Over the size limit: answered like the backend's own 413, nothing sent.
    if (!prepared->has_value()) return reply(Json{{"status", 413}, {"body", nullptr}});
    auto upload = std::make_shared<const cloud_auth::TranscriptionCall>(std::move(**prepared));
    // The closure keeps the upload and a copy of the folder, because both are needed after this
    // job has ended. The job is noted before the reply, and a failure to note it is answered in
    // place of the backend's reply.
    TranscriptionDone done = [reply, upload, folder = *folder](Result<cloud_auth::CloudReply> answer) {
      if (!answer.ok()) return reply(answer.failure());
      Status noted = contained([&] { return cloud_auth::note_recording_job(folder, *upload, *answer); });
      if (!noted.ok()) return reply(noted.failure());
      reply(cloud_auth::cloud_reply_json(*answer));
    };
    transcription_attempt(rt, upload, std::move(done), 1);
  });
  return ok();
}

}  // namespace

void transcription_request(runtime::Runtime* rt, std::string method, std::string owner, std::string job,
                           TranscriptionDone done) {
  // Takes a callback instead of a dispatcher reply and isn't registered as a command below.
  // Preparation runs on the pool; done gets its failure there, or later the outcome of the
  // attempts.
  rt->spawn_blocking_detached(
      [rt, method = std::move(method), owner = std::move(owner), job = std::move(job), done]() mutable {
        auto prepared = contained([&] {
          return cloud_auth::transcription_request_prepare(std::move(method), std::move(owner), std::move(job));
        });
        if (!prepared.ok()) return done(prepared.failure());
        transcription_attempt(rt, std::make_shared<const cloud_auth::TranscriptionCall>(std::move(prepared).value()),
                              std::move(done), 1);
      });
}

void register_cloud_commands(dispatch::CommandRegistry& registry, CloudCommandOptions options) {
  // The same lock that with_account_lock takes, so these commands also wait while a deferred one
  // checks its account or finishes a web sign-in.
  runtime::AsyncLock& lock = cloud_auth::cloud_account_lock();
  registry.add_locked_blocking("cloud_request", lock, cloud_request);
  registry.add_locked_blocking("cloud_logout", lock, cloud_logout);
  registry.add_locked_blocking("cloud_sign_in", lock, cloud_sign_in);
  registry.add_locked_blocking("cloud_accounts", lock, cloud_accounts);
  registry.add_locked_blocking("cloud_activate_account", lock, cloud_activate_account);
  registry.add_locked_blocking("cloud_switch_account", lock, cloud_switch_account);
  registry.add_blocking("credential_import_legacy", [keychain = options.legacy_keychain](CommandCall&) {
    return Result<BlockingJob>(BlockingJob([keychain] { return credential_import_legacy(keychain); }));
  });
  registry.add_blocking("desktop_analytics_identity", desktop_analytics_identity);
  // The queue's own reads and writes are guarded by their transaction, not the account lock.
  registry.add_blocking("cloud_snapshot", cloud_snapshot);
  registry.add_blocking("cloud_metadata", cloud_metadata);
  registry.add_blocking("cloud_commit", cloud_commit);
  // Chosen once, at registration, for all later sign-ins; the option lets a caller supply its own
  // opener.
  oauth::BrowserOpener browser = options.browser ? options.browser : sign_in_browser();
  registry.add_deferred("cloud_sign_in_google", [browser](CommandCall& call, dispatch::Reply reply) {
    return cloud_sign_in_google(call, std::move(reply), browser);
  });
  registry.add_deferred("cloud_ai_stream", cloud_ai_stream);
  registry.add("cloud_ai_abort", dispatch::Kind::main_thread, cloud_ai_abort);
  registry.add_deferred("cloud_attachment_upload", [](CommandCall& call, dispatch::Reply reply) {
    return cloud_attachment(call, std::move(reply), cloud_auth::AttachmentDirection::upload);
  });
  registry.add_deferred("cloud_attachment_download", [](CommandCall& call, dispatch::Reply reply) {
    return cloud_attachment(call, std::move(reply), cloud_auth::AttachmentDirection::download);
  });
  registry.add_deferred("recording_upload",
                        [folder = options.recordings_folder](CommandCall& call, dispatch::Reply reply) {
                          return recording_upload(call, std::move(reply), folder);
                        });
}

}  // namespace zarp::commands
