// The Google event reader over arbitrary text. A record it accepts reads the
// same from the parsed value, and from that value written out again (so the
// text reader and the value reader agree, whatever the spacing and order).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/calendar/google/wire_records.h"

using namespace zarp::calendar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto event = read_gevent_json(text);
  if (!event) return 0;
  auto value = zarp::parse_json(text, zarp::DuplicateKeys::keep_last);
  if (!value) std::abort();
  auto from_value = gevent_from_value(*value);
  if (!from_value || !(*from_value == *event)) std::abort();
  auto again = read_gevent_json(zarp::dump_json(*value));
  if (!again || !(*again == *event)) std::abort();
  return 0;
}
