// The update archive is the program compressed with gzip.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::updater {

// Fails (kBadArchive) on a damaged or truncated stream, trailing bytes, or
// output beyond max_bytes.
Result<std::string> gunzip(std::string_view compressed, std::size_t max_bytes);

}  // namespace zarp::updater
