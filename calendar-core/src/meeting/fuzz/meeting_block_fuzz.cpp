// A located meeting block survives its own rewrite: writing a description
// around it and locating again finds the same block bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zarp/calendar/meeting/meeting_block.h"
#include "zarp/calendar/meeting/outlook_body.h"

using namespace zarp::calendar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  static const zarp::Json event = zarp::Json::object();
  auto block = locate_meeting_block(html, event);
  if (!block.ok()) return 0;
  const auto& b = *block;
  if (b.bodyStart > b.blockStart || b.blockStart > b.blockEnd || b.blockEnd > b.bodyEnd || b.bodyEnd > html.size())
    std::abort();
  const std::string written = outlook_meeting_body_html(html, b, "note  one\nline <two> & 'three'");
  auto again = locate_meeting_block(written, event);
  if (!again.ok()) std::abort();
  if (written.substr(again->blockStart, again->blockEnd - again->blockStart) !=
      html.substr(b.blockStart, b.blockEnd - b.blockStart))
    std::abort();
  return 0;
}
