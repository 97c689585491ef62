// A small program that does what the full program will do through its
// calendar commands: one audited Google save (or, as a start does, the
// report of the audit records still "uncertain"), in its own process, so
// that a test can kill it in the middle of a write.
//
//   audited_save_probe save|report <folder> <ca file> <connect-to>...
//
// <folder> holds the main database and the credential store.
#include <iostream>
#include <string>
#include <vector>

#include "zarp/calendar/audit/uncertain_report.h"
#include "zarp/calendar/writes/event_bodies.h"
#include "zarp/credentials/store.h"
#include "zarp/db/main_database.h"
#include "zarp/net/net_settings.h"

namespace {

using namespace zarp;
using namespace zarp::calendar;

constexpr const char* kClientId = "0123456789abcdef0123456789abcdef";

int report() {
  calendar::report_uncertain_remote_changes([](const std::string& line) { std::cout << line << "\n"; });
  return 0;
}

int save() {
  CalendarEventInput input;
  input.provider = "google";
  input.calendarId = "work";
  input.title = "Focus";
  input.start = "2026-03-02T09:00:00Z";
  input.end = "2026-03-02T10:00:00Z";
  input.clientId = kClientId;
  input.zarpBlockId = "b1";
  Result<RemoteEvent> saved =
      save_event_blocking(SaveEventRequest{input, std::string("a1"), std::string("me@example.com"), std::nullopt});
  if (!saved.ok()) {
    std::cerr << saved.error() << "\n";
    return 1;
  }
  std::cout << "saved " << saved->eventId << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: audited_save_probe save|report <folder> <ca file> <connect-to>...\n";
    return 2;
  }
  const std::string command = argv[1];
  const std::filesystem::path folder = argv[2];
  db::set_data_folder_resolver([folder] { return std::optional<std::filesystem::path>(folder); });
  if (Status init = credentials::credential_dir_init(folder / "credentials"); !init.ok()) {
    std::cerr << init.error() << "\n";
    return 2;
  }
  net::NetSettings settings = net::build_net_settings();
  settings.transport.proxy = "";
  settings.transport.ca_file = argv[3];
  for (int i = 4; i < argc; ++i) settings.transport.connect_to.push_back(argv[i]);
  net::set_net_settings(settings);
  if (command == "report") return report();
  if (command == "save") return save();
  return 2;
}
