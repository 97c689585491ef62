/*
 * Describes the model's files and checks them on disk. The build's source combines the fixed names
 * and sizes with the configured hub, account and digests; the size check needs only file metadata,
 * while the digest check reads a whole file.
 */
#include "zarp/semantic_search/model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "zarp/base/crypto.h"
#include "zarp_semantic_settings.h"

namespace zarp::semantic_search {

// For the build's two files this is 160,893,544 + 2,030,772 = 162,924,316.
std::uint64_t ModelSource::total_bytes() const {
  std::uint64_t total = 0;
  for (const ModelFile& file : files) total += file.size;
  return total;
}

std::string ModelSource::url(const ModelFile& file) const {
  return hub_base + "/" + account + "/" + std::string(kModelName) + "/resolve/" + revision + "/" + file.remote_path;
}

// Upper-case digits fail the test. The empty list is refused separately, since all_of would accept
// it.
bool ModelSource::configured() const {
  auto well_formed = [](const std::string& digest) {
    return digest.size() == 64 && std::all_of(digest.begin(), digest.end(),
                                              [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  };
  return !files.empty() &&
         std::all_of(files.begin(), files.end(), [&](const ModelFile& f) { return well_formed(f.sha256); });
}

ModelSource build_model_source() {
  ModelSource source;
  source.hub_base = ZARP_MODEL_HUB_URL;
  source.account = ZARP_EMBEDDING_MODEL_ACCOUNT;
  source.files = {
      {std::string(kModelFileName), "onnx/model_int8.onnx", kModelFileBytes, ZARP_EMBEDDING_MODEL_SHA256},
      {std::string(kTokenizerFileName), "tokenizer.json", kTokenizerFileBytes, ZARP_EMBEDDING_TOKENIZER_SHA256},
  };
  return source;
}

// A missing file counts as a mismatch, and stat follows links, so a link to a regular file of the
// right size passes.
bool model_files_have_their_sizes(const ModelSource& source, const std::filesystem::path& model_folder) {
  return std::all_of(source.files.begin(), source.files.end(), [&](const ModelFile& file) {
    struct stat st {};
    return ::stat((model_folder / file.local_name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_size) == file.size;
  });
}

Result<bool> verify_model_file(const std::filesystem::path& path, std::string_view expected) {
  // An unreadable or absent file is answered as false, not as an error, so callers can treat it
  // like a wrong digest.
  if (::access(path.c_str(), R_OK) != 0) return false;
  return ZARP_TRY(sha256_file_hex(path)) == expected;
}

}  // namespace zarp::semantic_search
