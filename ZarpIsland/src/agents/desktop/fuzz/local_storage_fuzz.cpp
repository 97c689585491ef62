// Hostile bytes as a Snappy block, a write-ahead log, a table file or a
// stored value: the reader gives a value or nothing, never reads outside
// its buffers, and never gives a block larger than its limit.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "agents/desktop/local_storage.h"

using namespace zarp::native_island;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string key = localStorageKey("app://x", "k");
  std::optional<LevelDBCandidate> best;
  switch (data[0] % 4) {
    case 0: {
      const auto out = snappyDecompress(input);
      if (out && out->size() > kSnappyOutputLimit) std::abort();
      break;
    }
    case 1: scanLevelDBLog(input, key, best); break;
    case 2: {
      char path[] = "/tmp/zarp-local-storage-fuzz-XXXXXX";
      const int fd = mkstemp(path);
      if (fd < 0) return 0;
      close(fd);
      std::ofstream(path, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
      scanLevelDBTable(path, key, best);
      unlink(path);
      break;
    }
    default: (void)decodeLocalStorageString(input); break;
  }
  return 0;
}
