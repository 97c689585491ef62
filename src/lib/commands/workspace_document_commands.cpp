/*
 * Connects the document commands to the storage code. Each body reads its arguments by key, hands
 * the database work to the blocking pool and turns the outcome into JSON. An error at any of these
 * steps ends the body early and becomes the command's answer.
 */
#include "commands/workspace_document_commands.h"

#include "cloud_workspace/projection.h"
#include "dispatch/args.h"
#include "document/document_commands.h"
#include "zarp/runtime/runtime.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::CommandCall;
using dispatch::Json;
using dispatch::Kind;
using dispatch::optional_arg;

namespace {

// The database work blocks: it runs on the blocking pool while the body waits.
template <typename F>
auto on_blocking_pool(F work) {
  // Because get() waits for the work to end, callers may pass lambdas that capture their locals by
  // reference.
  return runtime::global_runtime().spawn_blocking(std::move(work)).get();
}

Result<Json> document_load(CommandCall&) {
  auto document = ZARP_TRY(on_blocking_pool([] { return document::run_document_load(); }));
  // Finding no document is a success, answered with JSON null.
  return document ? std::move(*document) : Json(nullptr);
}

Result<Json> document_save(CommandCall& call) {
  // A missing document ends the command here, before any database work starts.
  Json document = ZARP_TRY(arg<Json>(call, "document"));
  auto expected_owner = ZARP_TRY(optional_arg<std::string>(call, "expectedOwner"));
  auto projection = ZARP_TRY(optional_arg<Json>(call, "cloudProjection"));
  auto cloud_error = ZARP_TRY(optional_arg<std::string>(call, "cloudError"));
  auto result = ZARP_TRY(on_blocking_pool([&] {
    return document::run_document_save(document, expected_owner, projection, cloud_error);
  }));
  return cloud_workspace::save_result_json(result);
}

Result<Json> document_patch(CommandCall& call) {
  Json patch = ZARP_TRY(arg<Json>(call, "patch"));
  // An absent key and an explicit null both arrive as an empty optional, so the storage code can't
  // tell them apart.
  auto expected_owner = ZARP_TRY(optional_arg<std::string>(call, "expectedOwner"));
  auto projection = ZARP_TRY(optional_arg<Json>(call, "cloudProjection"));
  auto delta = ZARP_TRY(optional_arg<Json>(call, "cloudDelta"));
  auto cloud_error = ZARP_TRY(optional_arg<std::string>(call, "cloudError"));
  auto result = ZARP_TRY(on_blocking_pool([&] {
    return document::run_document_patch(patch, expected_owner, projection, delta, cloud_error);
  }));
  return cloud_workspace::save_result_json(result);
}

}  // namespace

void register_workspace_document_commands(dispatch::CommandRegistry& registry) {
  // These bodies block while they wait, so as main_thread commands they would hold up the
  // dispatcher's caller.
  registry.add("document_load", Kind::async, document_load);
  registry.add("document_save", Kind::async, document_save);
  registry.add("document_patch", Kind::async, document_patch);
}

}  // namespace zarp::commands
