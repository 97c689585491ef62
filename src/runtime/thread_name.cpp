#include "zarp/runtime/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace zarp::runtime {

void name_current_thread(std::string_view name) {
  constexpr size_t kMaxBytes = 15;
  size_t end = std::min(name.size(), kMaxBytes);
  // Never cut a UTF-8 sequence in half: drop the whole character instead.
  if (end < name.size())
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  ::pthread_setname_np(::pthread_self(), std::string(name.substr(0, end)).c_str());
}

}  // namespace zarp::runtime
