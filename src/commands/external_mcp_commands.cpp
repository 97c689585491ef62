/*
 * Connects the page to the external MCP gateway: it reads a connection's credential and
 * configuration, starts the gateway, returns the page's responses, and installs or checks a client
 * setup. Requests travel to the main window as events through the delivery function given to the
 * gateway at start, and the page's answers come back through the respond command into the pending
 * requests. All handlers share one immutable set of services. Except for respond, each handler
 * makes sure the cloud database is ready before it uses the services.
 */
#include "zarp/commands/external_mcp_commands.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

#include "zarp/cloud_account/db_ready.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/external_mcp/check.h"
#include "zarp/external_mcp/connection.h"
#include "zarp/runtime/contained.h"

namespace zarp::commands {

namespace mcp = external_mcp;
using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;

namespace {

// The main thread is asked whether the window exists; it answers at once
// unless it is stuck, in which case the page could not answer anyway.
constexpr std::chrono::seconds kWindowLookup{2};
constexpr const char* kNoMainWindow = "no main window";

// Accepts a value of any shape, so the response is not checked for structure here.
Result<Json> any_json(const Json& value) { return value; }

}  // namespace

ExternalMcpCommandServices process_external_mcp_services() {
  return {mcp::process_services(), &mcp::process_gateway(), &mcp::pending_external_requests(),
          [](const char* name) -> const char* { return std::getenv(name); }};
}

// The returned function keeps a reference to the app, which must outlive it. It blocks for up to
// two seconds on a task posted to the main thread, so call it from another thread.
mcp::DeliverEvent main_window_delivery(shell::App& app) {
  return [&app](const Json& payload) -> Status {
    // Shared with the posted task, which may run after the wait has timed out; a promise on this
    // stack would be gone by then.
    auto found = std::make_shared<std::promise<bool>>();
    auto answer = found->get_future();
    app.post_to_main([&app, found] { found->set_value(app.has_window("main")); });
    // The order matters: get() is reached only once the answer is ready, since otherwise it would
    // block without a limit. A timeout and a missing window give the same failure, and no event is
    // sent.
    if (answer.wait_for(kWindowLookup) != std::future_status::ready || !answer.get()) return fail(kNoMainWindow);
    app.emit_to("main", mcp::kRequestEvent, payload);
    return ok();
  };
}

// The handlers keep the services alive through the shared pointer, but the gateway and the pending
// requests are plain pointers inside it and must outlive the registry.
void register_external_mcp_commands(dispatch::CommandRegistry& registry, ExternalMcpCommandServices services) {
  auto shared = std::make_shared<const ExternalMcpCommandServices>(std::move(services));

  registry.add("external_mcp_credential", dispatch::Kind::main_thread, [shared](CommandCall& call) -> Result<Json> {
    const auto id = ZARP_TRY(arg<std::string>(call, "connectionId"));
    ZARP_TRY_STATUS(cloud_account::ensure_cloud_db_ready());
    return mcp::external_mcp_credential(shared->files, id);
  });

  registry.add("external_mcp_configuration", dispatch::Kind::main_thread, [shared](CommandCall& call) -> Result<Json> {
    const auto id = ZARP_TRY(arg<std::string>(call, "connectionId"));
    ZARP_TRY_STATUS(cloud_account::ensure_cloud_db_ready());
    return mcp::external_mcp_configuration(shared->files, id);
  });

  registry.add("external_mcp_start", dispatch::Kind::main_thread, [shared](CommandCall& call) -> Result<Json> {
    ZARP_TRY_STATUS(cloud_account::ensure_cloud_db_ready());
    ZARP_TRY_STATUS(shared->gateway->start(shared->files, main_window_delivery(call.app)));
    return Json(nullptr);
  });

  // Runs on an asynchronous worker, so handing over a response does not occupy the main thread.
  registry.add("external_mcp_respond", dispatch::Kind::async, [shared](CommandCall& call) -> Result<Json> {
    const auto request_id = ZARP_TRY(arg<std::string>(call, "requestId"));
    Json response = ZARP_TRY(read_arg_with<Json>(call.name(), call.args(), "response", any_json));
    ZARP_TRY_STATUS(mcp::external_mcp_respond(*shared->pending, request_id, std::move(response)));
    return Json(nullptr);
  });

  registry.add_blocking("external_mcp_install", [shared](CommandCall& call) -> Result<BlockingJob> {
    auto id = ZARP_TRY(arg<std::string>(call, "connectionId"));
    auto client = ZARP_TRY(arg<std::string>(call, "client"));
    ZARP_TRY_STATUS(cloud_account::ensure_cloud_db_ready());
    // Exceptions are caught here, inside the dispatcher's own guard, so that the page gets the
    // setup-specific message instead of the general interrupted-task one. Failures returned as
    // results pass through unchanged.
    return BlockingJob([shared, id = std::move(id), client = std::move(client)]() -> Result<Json> {
      return runtime::catch_everything(
          [&] { return mcp::external_mcp_install(shared->files, id, client, shared->getenv); },
          [] { return fail(mcp::errors::kSetupInterrupted); });
    });
  });

  // Follows the install pattern: the id and the database are checked before the job is made, and
  // an exception in the job becomes the check's own interrupted message.
  registry.add_blocking("external_mcp_check", [shared](CommandCall& call) -> Result<BlockingJob> {
    auto id = ZARP_TRY(arg<std::string>(call, "connectionId"));
    ZARP_TRY_STATUS(cloud_account::ensure_cloud_db_ready());
    return BlockingJob([shared, id = std::move(id)]() -> Result<Json> {
      return runtime::catch_everything([&] { return mcp::external_mcp_check(shared->files, id); },
                                       [] { return fail(mcp::errors::kCheckInterrupted); });
    });
  });
}

}  // namespace zarp::commands
