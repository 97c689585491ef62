// The background download of the embedding model from the model hub at the
// pinned revision: each file is fetched into "<name>.part" in ranges of at
// most 16 MiB, resumed from where an earlier attempt stopped, verified by its
// SHA-256 and only then moved to its name. Progress, the outcome and its
// failure text are reported through the model status only.
#pragma once

#include <memory>

#include "zarp/base/result.h"
#include "zarp/semantic_search/runtime.h"

namespace zarp::semantic_search {

inline constexpr std::uint64_t kRangeBytes = 16 * 1024 * 1024;
inline constexpr size_t kReadBuffer = 256 * 1024;
inline constexpr int kMaxAttempts = 5;  // per request cycle: the first and four retries

// While switched on and the model is missing or failed: sets the status to
// downloading and starts the thread "semantic-download". When the thread
// cannot be started the status becomes failed with the system's error text,
// which is also answered (the status never stays "downloading"). A build
// without the files' digests gets the failed status "SEMANTIC_MODEL_UNCONFIGURED"
// at once and starts nothing.
Status semantic_start_download(const std::shared_ptr<SemanticRuntime>& runtime);

// The download thread's body; reports only through the model status, and
// wakes the embedding worker when it ends.
void download_model_files(SemanticRuntime& runtime);

}  // namespace zarp::semantic_search
