// The local decision model's files: where they live, which files make up the
// model, how their presence and integrity are checked, and the status the
// settings page shows. The files come from a model hub at a pinned revision;
// the hub's origin, the revision and the files' digests are build settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::decision {

namespace errors {
inline constexpr std::string_view kNotInstalled = "本地判断模型尚未安装，请先在设置中下载";
// Followed by "HTTP " and the status, or by the client's text.
inline constexpr std::string_view kDownloadFailed = "模型下载失败：";
// Followed by the read or write error's text.
inline constexpr std::string_view kWriteFailed = "模型写入失败：";
// "下载的 " + local name + " 未通过完整性校验": a download of the wrong size or digest.
inline constexpr std::string_view kDownloadedPrefix = "下载的 ";
inline constexpr std::string_view kDownloadedSuffix = " 未通过完整性校验";
// Local name + this: a file in place whose digest differs when the model loads.
inline constexpr std::string_view kCorruptSuffix = " 未通过完整性校验，请重新下载";
// A build without the revision or the digests: nothing can be checked, so
// nothing is downloaded or loaded.
inline constexpr std::string_view kUnconfigured = "本地判断模型未配置版本与校验值，无法下载";
}  // namespace errors

inline constexpr std::string_view kModelId = "multilingual-minilm-nli-int8";
inline constexpr std::string_view kQualityNote = "零样本语义判断；分数未经校准，不能作为自动执行的唯一依据";
inline constexpr std::string_view kModelFolderName = "decision-model";
inline constexpr std::string_view kRepositoryPath = "/onnx-community/multilingual-MiniLMv2-L6-mnli-xnli-ONNX/resolve";
inline constexpr std::string_view kModelFile = "model.onnx";
inline constexpr std::string_view kTokenizerFile = "tokenizer.json";

struct DecisionModelFile {
  std::string local_name;   // inside the model folder
  std::string remote_path;  // below the revision on the hub
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
};

// Where the model comes from and what its files must be.
struct DecisionModelSource {
  std::string hub_origin;                // "https://host[:port]"
  std::string revision;                  // names the model folder too
  std::vector<DecisionModelFile> files;  // the model, then the tokenizer

  // A revision and a well-formed digest for every file.
  bool configured() const;
  uint64_t download_bytes() const;
  const DecisionModelFile& file(std::string_view local_name) const;
};

DecisionModelSource build_decision_model_source();  // the build's values
DecisionModelSource decision_model_source();        // the process's current value; any thread
void set_decision_model_source(DecisionModelSource source);

// data folder / "decision-model" / revision.
std::filesystem::path decision_model_dir(const std::filesystem::path& data_folder, const DecisionModelSource& source);

// Both files are regular files (symbolic links followed) of exactly their
// sizes; contents are not read. Never true for an unconfigured source.
bool decision_model_installed(const std::filesystem::path& folder, const DecisionModelSource& source);

// Whether the file's SHA-256, in lower-case hex, is exactly `expected`; the
// system's error text when the file cannot be read.
Result<bool> file_sha256_matches(const std::filesystem::path& path, std::string_view expected);

// {"model", "installed", "downloadBytes", "qualityNote"}.
Json decision_model_status(const std::filesystem::path& folder, const DecisionModelSource& source);

}  // namespace zarp::decision
