// The schedule snapshots the tests check proposals against.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include "zarp/checkout/paths.h"

inline std::string snapshot_file(const std::string& name) {
  std::ifstream in(zarp::checkout::source_path(ZARP_PROPOSE_SNAPSHOTS_DIR).string() + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
