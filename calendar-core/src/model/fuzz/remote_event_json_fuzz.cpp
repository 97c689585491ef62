// Any event the reader accepts is written and read back unchanged.
#include <cstdint>
#include <string_view>

#include "model/fuzz/event_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto event = zarp::calendar::read_remote_event_json(text)) zarp::calendar::fuzz::check_event_round_trip(*event);
  return 0;
}
