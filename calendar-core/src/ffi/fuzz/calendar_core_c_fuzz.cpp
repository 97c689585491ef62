// The five JSON functions through the C interface. The first byte picks the
// function, the rest is the request. Every input must give an answer that is
// JSON or a refusal in the encoded error form; an unexpected failure (code 2)
// or a sanitizer report is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zarp/base/json.h"
#include "zarp/calendar/ffi/calendar_core.h"

namespace {

using JsonFunction = CoreBuffer (*)(CoreBuffer, CallStatus*);

constexpr JsonFunction kFunctions[] = {zarp_calendar_core_fn_chunk_search_items_json,
                                       zarp_calendar_core_fn_fuse_rankings_json, zarp_calendar_core_fn_plan_local_json,
                                       zarp_calendar_core_fn_project_island_json,
                                       zarp_calendar_core_fn_score_decision_json};

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const JsonFunction function = kFunctions[data[0] % 5];
  CallStatus status{0, {0, 0, nullptr}};
  CoreBuffer request = zarp_calendar_core_buffer_from_bytes({static_cast<int32_t>(size - 1), data + 1}, &status);
  CoreBuffer answer = function(request, &status);
  if (status.code == ZARP_CALL_SUCCESS) {
    std::string_view text(reinterpret_cast<const char*>(answer.data), answer.len);
    if (!zarp::parse_json(text).ok()) std::abort();
  } else if (status.code == ZARP_CALL_ERROR) {
    if (answer.data != nullptr || status.errorBuf.len < 8 || be32(status.errorBuf.data) != 1 ||
        be32(status.errorBuf.data + 4) != status.errorBuf.len - 8)
      std::abort();
  } else {
    std::abort();
  }
  zarp_calendar_core_buffer_free(status.errorBuf, &status);
  zarp_calendar_core_buffer_free(answer, &status);
  return 0;
}
