// Installing the local decision model: each file of the source that is not
// in place with its size and digest is downloaded into "<name>.part" and
// moved to its name only after both checks pass, so half-written data never
// carries a model file's name. A partial file left by an interrupted
// download is continued with a range request. One installation runs at a
// time in the process; a second call waits for the first and then finds the
// files in place.
#pragma once

#include <filesystem>

#include "zarp/base/result.h"
#include "zarp/decision/decision_model.h"

namespace zarp::decision {

// Blocking: run it on the blocking pool.
Status install_decision_model(const std::filesystem::path& folder, const DecisionModelSource& source);

}  // namespace zarp::decision
