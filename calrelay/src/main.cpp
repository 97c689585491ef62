// calrelay: the calendar and reminders bridge. One request per run.
#include <unistd.h>

#include <string>

#include "relay_protocol.h"
#include "zarp/calendar/cache/local_zone.h"
#include "zarp/calendar_store/eds_calendar_store.h"

namespace {

// Standard input to its end; a read failure leaves what came before it,
// which is then no request (the empty object).
std::string read_input() {
  std::string input;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) input.append(buffer, static_cast<size_t>(n));
    else if (n == 0) return input;
    else if (errno != EINTR) return std::string("\x01");  // not JSON
  }
}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Standard error carries the failure line and nothing else.
  zarp::calendar_store::keep_store_messages_off_stderr();
  std::string command = argc > 1 ? argv[1] : "";
  std::string input = read_input();
  zarp::calendar::tz::Zone zone = zarp::calendar::computer_time_zone();
  zarp::calendar_store::CalendarStore store =
      zarp::calendar_store::open_eds_calendar_store({.local_zone = zone->name()});
  zarp::calrelay::RelayReply reply = zarp::calrelay::answer_relay(command, input, store, zone);
  write_all(STDOUT_FILENO, reply.out);
  write_all(STDERR_FILENO, reply.err);
  return reply.status;
}
