/*
 * Works out from the settings file, the folders and the model files how semantic search should
 * start, and starts it as a set-up step. prepare_semantic_search() gathers these facts; the step
 * passes the folders and the enabled flag to the service, publishes the runtime for the process
 * and then connects it to the search index. Unreadable settings count as disabled, while a folder
 * that cannot be resolved fails the step.
 */
#include "zarp/app/setup/semantic_search_setup.h"

#include "zarp/base/fs.h"
#include "zarp/base/json_read.h"
#include "zarp/db/main_database.h"
#include "zarp/search_index/registry.h"
#include "zarp/semantic_search/service.h"

namespace zarp::setup {

namespace fs = std::filesystem;

bool semantic_search_enabled(const fs::path& settings_file) {
  auto text = read_file(settings_file, 1 << 20);
  if (!text.ok()) return false;
  // Other members are ignored, even when repeated; a repeated "enabled" is not.
  bool enabled = false;
  Status read = read_record_text(
      *text,
      [&](const Json& v) -> Status {
        if (v.is_array()) {
          // The record may also be an array of its one value: [true] enables, while [], [1] and
          // [true, true] leave the search disabled without failing the read.
          enabled = v.size() == 1 && v[0].is_boolean() && v[0].get<bool>();
          return ok();
        }
        enabled = ZARP_TRY(get_required<bool>(v, "enabled"));
        return ok();
      },
      ReadFailurePosition::none);
  // The flag alone is not enough: if the read failed, the answer is off whatever the callback had
  // set.
  return read.ok() && enabled;
}

bool embedding_model_complete(const fs::path& model_folder) {
  return semantic_search::model_files_have_their_sizes(semantic_search::build_model_source(), model_folder);
}

Result<SemanticSearchSetup> prepare_semantic_search(SetupContext& context) {
  SemanticSearchSetup setup;
  if (auto test_folder = db::test_data_folder(context.getenv)) setup.data_folder = *test_folder;
  else setup.data_folder = ZARP_TRY(context.data_dir());
  // The cache folder must resolve even when the test folder replaced the data folder.
  setup.model_folder = ZARP_TRY(context.cache_dir()) / kEmbeddingModelFolder / kEmbeddingModelRevision;
  setup.enabled = semantic_search_enabled(setup.data_folder / kSemanticSettingsFile);
  setup.model_complete = embedding_model_complete(setup.model_folder);
  return setup;
}

SetupStep semantic_search_step() {
  return SetupStep{"semantic-search", [](SetupContext& context) -> Status {
                     SemanticSearchSetup setup = ZARP_TRY(prepare_semantic_search(context));
                     // A runtime that is already published is kept, so running the step again
                     // starts no second one.
                     if (semantic_search::process_runtime()) return ok();
                     semantic_search::RuntimeEnvironment env;
                     env.report = context.report;
                     auto runtime = ZARP_TRY(semantic_search::start_semantic_search(
                         {setup.data_folder, setup.model_folder, setup.enabled, std::move(env)}));
                     semantic_search::publish_process_runtime(runtime);
                     semantic_search::connect_to_search_index(runtime, search_index::process_registry());
                     return ok();
                   }};
}

}  // namespace zarp::setup
