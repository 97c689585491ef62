// Radicale for end-to-end tests of the real program, as the provider tests
// start it (radicale_server.h): prints one JSON line with its address, CA
// file, storage folder and the calendars' addresses, then serves until SIGINT
// or SIGTERM and removes its folder. docs/calendar-test-services.md.
//
//   zarp_radicale_server [--user NAME] [--password TEXT] [--calendar NAME[:TITLE]]...
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "radicale_server.h"
#include "zarp/base/json.h"

int main(int argc, char** argv) {
  std::string user = "tester";
  std::string password = "secret-password";
  std::vector<std::string> calendars;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--user") user = argv[i + 1];
    else if (option == "--password") password = argv[i + 1];
    else if (option == "--calendar") calendars.push_back(argv[i + 1]);
    else argc = 0;
  }
  if (argc % 2 == 0) {
    std::cerr << "usage: zarp_radicale_server [--user NAME] [--password TEXT] [--calendar NAME[:TITLE]]...\n";
    return 2;
  }

  // Radicale starts before the signals are blocked: it must not inherit the
  // blocked mask, or it would ignore the SIGTERM that stops it.
  zarp::calendar::testing::RadicaleServer server(user, password);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  zarp::Json ready = zarp::Json::object();
  ready["url"] = server.url();
  ready["caFile"] = server.ca_file().string();
  ready["folder"] = server.folder().string();
  ready["user"] = user;
  ready["password"] = password;
  ready["calendars"] = zarp::Json::object();
  for (const std::string& entry : calendars) {
    const size_t colon = entry.find(':');
    const std::string name = entry.substr(0, colon);
    const std::string title = colon == std::string::npos ? name : entry.substr(colon + 1);
    ready["calendars"][name] = server.add_calendar(name, title);
  }
  std::cout << zarp::dump_json(ready) << std::endl;

  int signal_number = 0;
  sigwait(&stop, &signal_number);
  return 0;
}
