// What the set-up hook decides for semantic search before its runtime
// starts (which data folder it uses, where its model lives, whether the user
// turned it on and whether the model on disk is complete), and the step that
// starts it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "zarp/app/setup/setup_hook.h"
#include "zarp/db/main_database.h"
#include "zarp/semantic_search/model.h"

namespace zarp::setup {

inline constexpr const char* kTestDataDirVariable = db::kTestDataDirVariable;
inline constexpr std::string_view kEmbeddingModelFolder = semantic_search::kModelFolderName;
inline constexpr std::string_view kEmbeddingModelRevision = semantic_search::kModelRevision;
inline constexpr std::string_view kSemanticSettingsFile = semantic_search::kSettingsFileName;
inline constexpr std::uintmax_t kModelBytes = semantic_search::kModelFileBytes;
inline constexpr std::uintmax_t kTokenizerBytes = semantic_search::kTokenizerFileBytes;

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

// The set-up step: prepares semantic search, starts its runtime (the
// embedding worker, and the download when it is on and the model missing),
// publishes it for the commands and connects it to the full-text index. Once
// per process; a failure to start fails the hook with its text.
SetupStep semantic_search_step();

}  // namespace zarp::setup
