// Tests against the real Evolution Data Server. The test program runs
// itself again inside a private D-Bus session (dbus-run-session) with its
// own temporary home and XDG folders, where the registry and the calendar
// factory start on first use and end with the bus. Nothing touches the
// user's own calendars.
#pragma once

#include <libecal/libecal.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zarp::calendar_store::testing {

// Inside the private session: runs `body`. Outside: starts the session
// around this program (run again with the same arguments) and answers the
// session's exit status. TZ is set to `time_zone` inside.
using SessionBody = int (*)(int argc, char** argv);
int run_in_private_eds_session(int argc, char** argv, SessionBody body, const char* time_zone = "Asia/Shanghai");

// The main() of a test program: the tests run inside the session (listing
// them needs none).
int run_tests_in_private_eds_session(int argc, char** argv, const char* time_zone = "Asia/Shanghai");

// The temporary XDG data folder of the running session.
std::filesystem::path session_data_home();

enum class SourceKind { calendar, task_list };

// Direct access to the session's store, to set up what a test reads.
class EdsSetup {
 public:
  EdsSetup();
  ~EdsSetup();
  EdsSetup(const EdsSetup&) = delete;
  EdsSetup& operator=(const EdsSetup&) = delete;

  // A new local source under "On This Computer"; answers its identifier.
  std::string add_source(const std::string& title, const std::string& colour, SourceKind kind);
  // Adds components (VEVENT or VTODO texts) to a source in one request.
  void add_components(const std::string& source_uid, SourceKind kind, const std::vector<std::string>& components);
  // The source's components as iCalendar texts.
  std::vector<std::string> components(const std::string& source_uid, SourceKind kind);

 private:
  ECalClient* client(const std::string& source_uid, SourceKind kind);
  ESourceRegistry* registry_ = nullptr;
  std::vector<ECalClient*> clients_;
  std::vector<std::string> client_keys_;
};

// Stops every Evolution Data Server process of the session (SIGTERM) and
// waits until they are gone; the next request starts them again. Answers
// how many processes were stopped.
size_t restart_eds_services();

}  // namespace zarp::calendar_store::testing
