// The tool server's reader on any byte stream, cut into reads of varying
// sizes: it must end (message, clean end or one framing error) without
// crashing, hand back only objects, and cut the stream the same way however
// the reads fall.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zarp/agent/mcp/framing.h"

namespace {

using zarp::agent::mcp::McpInput;
using zarp::agent::mcp::ReadChunk;

std::vector<std::string> frames(std::string_view bytes, std::size_t step) {
  std::size_t pos = 0;
  const ReadChunk read = [&](char* into, std::size_t room) -> zarp::Result<std::size_t> {
    const std::size_t n = std::min({room, step, bytes.size() - pos});
    std::copy_n(bytes.data() + pos, n, into);
    pos += n;
    return n;
  };
  McpInput input;
  std::vector<std::string> out;
  while (true) {
    auto frame = zarp::agent::mcp::read_mcp_frame(read, input);
    if (!frame) {
      out.push_back("error: " + frame.error());
      return out;
    }
    if (!*frame) return out;
    if (!(*frame)->is_object()) std::abort();
    out.push_back(zarp::agent::mcp::mcp_message_text(**frame));
    if (out.size() > bytes.size() + 1) std::abort();  // every message consumes bytes
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto whole = frames(input, 4096);
  const std::size_t step = size == 0 ? 1 : 1 + (data[0] % 7);
  if (frames(input, step) != whole) std::abort();
  return 0;
}
