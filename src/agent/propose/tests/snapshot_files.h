// The schedule snapshots the tests check proposals against.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline std::string snapshot_file(const std::string& name) {
  std::ifstream in(std::string(ZARP_PROPOSE_SNAPSHOTS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
