/*
 * Adapts the document load, save and patch operations to blocking commands. Each handler extracts
 * its arguments from the call and returns a job, and the job runs the document function and shapes
 * its reply. Arguments are therefore checked before any job exists, while errors about the
 * document itself come out of the job. Save and patch share one reply format, made by
 * save_result_json.
 */
#include "zarp/commands/workspace_document_commands.h"

#include "zarp/cloud_workspace/projection.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/document/document_commands.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;
using dispatch::optional_arg;

namespace {

Result<BlockingJob> document_load(CommandCall&) {
  return BlockingJob([]() -> Result<Json> {
    auto document = ZARP_TRY(document::run_document_load());
    // Having no stored document is not an error: the caller receives null and can tell it from an
    // empty document.
    return document ? std::move(*document) : Json(nullptr);
  });
}

Result<BlockingJob> document_save(CommandCall& call) {
  // Only the presence of document is required at this point; whether its content is acceptable is
  // decided by run_document_save.
  Json document = ZARP_TRY(arg<Json>(call, "document"));
  auto expected_owner = ZARP_TRY(optional_arg<std::string>(call, "expectedOwner"));
  auto projection = ZARP_TRY(optional_arg<Json>(call, "cloudProjection"));
  auto cloud_error = ZARP_TRY(optional_arg<std::string>(call, "cloudError"));
  // The values are moved into the closure so that a large document is not copied and the job owns
  // what it needs after the handler returns.
  return BlockingJob([document = std::move(document), expected_owner = std::move(expected_owner),
                      projection = std::move(projection), cloud_error = std::move(cloud_error)]() -> Result<Json> {
    auto result = ZARP_TRY(document::run_document_save(document, expected_owner, projection, cloud_error));
    return cloud_workspace::save_result_json(result);
  });
}

Result<BlockingJob> document_patch(CommandCall& call) {
  Json patch = ZARP_TRY(arg<Json>(call, "patch"));
  auto expected_owner = ZARP_TRY(optional_arg<std::string>(call, "expectedOwner"));
  auto projection = ZARP_TRY(optional_arg<Json>(call, "cloudProjection"));
  // Projection and delta are read independently here, and the rule that a patch may not carry both
  // is left to run_document_patch.
  auto delta = ZARP_TRY(optional_arg<Json>(call, "cloudDelta"));
  auto cloud_error = ZARP_TRY(optional_arg<std::string>(call, "cloudError"));
  return BlockingJob([patch = std::move(patch), expected_owner = std::move(expected_owner),
                      projection = std::move(projection), delta = std::move(delta),
                      cloud_error = std::move(cloud_error)]() -> Result<Json> {
    auto result = ZARP_TRY(document::run_document_patch(patch, expected_owner, projection, delta, cloud_error));
    return cloud_workspace::save_result_json(result);
  });
}

}  // namespace

// The registered names are the ones the front end calls, and all three go through add_blocking
// because each job works on the stored document.
void register_workspace_document_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("document_load", document_load);
  registry.add_blocking("document_save", document_save);
  registry.add_blocking("document_patch", document_patch);
}

}  // namespace zarp::commands
