/*
 * Holds the build's description of the model files and the process's current copy of it, and
 * answers whether the files are in place. The current copy sits behind a mutex and is handed out
 * by value, so a caller works on its own snapshot while another thread replaces the source.
 * Presence is judged by metadata alone; comparing contents is a separate call that hashes the
 * whole file.
 */
#include "zarp/decision/decision_model.h"

#include <algorithm>
#include <mutex>

#include "zarp/base/crypto.h"
#include "zarp_decision_settings.h"

namespace zarp::decision {
namespace {

struct SourceSlot {
  std::mutex mutex;
  DecisionModelSource source = build_decision_model_source();
};

SourceSlot& slot() {
  // Built on first use; C++ makes this initialisation happen once even when several threads arrive
  // together.
  static SourceSlot s;
  return s;
}

bool is_digest(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool DecisionModelSource::configured() const {
  // The emptiness test is needed because all_of is true for an empty list.
  return !revision.empty() && !files.empty() &&
         std::all_of(files.begin(), files.end(), [](const DecisionModelFile& f) { return is_digest(f.sha256); });
}

uint64_t DecisionModelSource::download_bytes() const {
  uint64_t total = 0;
  for (const auto& f : files) total += f.size;
  return total;
}

const DecisionModelFile& DecisionModelSource::file(std::string_view local_name) const {
  // The result is dereferenced directly, so local_name must be one of the names in files.
  return *std::find_if(files.begin(), files.end(),
                       [&](const DecisionModelFile& f) { return f.local_name == local_name; });
}

DecisionModelSource build_decision_model_source() {
  // The two sizes add up to 124,498,008 bytes, the figure download_bytes() gives for this source.
  return DecisionModelSource{
      ZARP_MODEL_HUB_URL,
      ZARP_DECISION_MODEL_REVISION,
      {{std::string(kModelFile), "onnx/model_quantized.onnx", 107'415'176, ZARP_DECISION_MODEL_SHA256},
       {std::string(kTokenizerFile), "tokenizer.json", 17'082'832, ZARP_DECISION_TOKENIZER_SHA256}}};
}

DecisionModelSource decision_model_source() {
  std::lock_guard lock(slot().mutex);
  return slot().source;
}

void set_decision_model_source(DecisionModelSource source) {
  std::lock_guard lock(slot().mutex);
  slot().source = std::move(source);
}

std::filesystem::path decision_model_dir(const std::filesystem::path& data_folder, const DecisionModelSource& source) {
  return data_folder / kModelFolderName / source.revision;
}

bool decision_model_installed(const std::filesystem::path& folder, const DecisionModelSource& source) {
  if (!source.configured()) return false;
  for (const auto& file : source.files) {
    std::error_code ec;
    const auto status = std::filesystem::status(folder / file.local_name, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return false;
    const auto size = std::filesystem::file_size(folder / file.local_name, ec);
    if (ec || size != file.size) return false;
  }
  return true;
}

Result<bool> file_sha256_matches(const std::filesystem::path& path, std::string_view expected) {
  // The comparison is exact, so an upper-case digest would not match.
  return ZARP_TRY(sha256_file_hex(path)) == expected;
}

Json decision_model_status(const std::filesystem::path& folder, const DecisionModelSource& source) {
  return Json{{"model", kModelId},
              {"installed", decision_model_installed(folder, source)},
              {"downloadBytes", source.download_bytes()},
              {"qualityNote", kQualityNote}};
}

}  // namespace zarp::decision
