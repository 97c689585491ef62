// What the set-up hook decides for semantic search before the search service
// starts: which data folder it uses, where its model lives, whether the user
// turned it on and whether the model on disk is complete.
#pragma once

#include <cstdint>
#include <filesystem>

#include "zarp/app/setup/setup_hook.h"
#include "zarp/db/main_database.h"

namespace zarp::setup {

inline constexpr const char* kTestDataDirVariable = db::kTestDataDirVariable;
inline constexpr const char* kEmbeddingModelFolder = "embedding-model";
inline constexpr const char* kEmbeddingModelRevision = "7cb68f86f20ff10431b272eb2142f242d911ab5f";
inline constexpr const char* kSemanticSettingsFile = "semantic-search.json";
inline constexpr std::uintmax_t kModelBytes = 160'893'544;
inline constexpr std::uintmax_t kTokenizerBytes = 2'030'772;

struct SemanticSearchSetup {
  std::filesystem::path data_folder;
  std::filesystem::path model_folder;
  bool enabled = false;
  bool model_complete = false;
};

// True only for a readable file holding {"enabled": true} (other members
// ignored) or the one-element array [true]; anything else means disabled.
bool semantic_search_enabled(const std::filesystem::path& settings_file);

// Both model files exist with exactly their expected sizes.
bool embedding_model_complete(const std::filesystem::path& model_folder);

// The test data folder when it is an existing absolute folder, else the data folder.
Result<SemanticSearchSetup> prepare_semantic_search(SetupContext& context);

// The set-up step: prepares semantic search and keeps the outcome for the
// search service, which starts from it.
SetupStep semantic_search_step();
const SemanticSearchSetup* prepared_semantic_search();

}  // namespace zarp::setup
