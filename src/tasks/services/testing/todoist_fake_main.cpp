// The Todoist fake as a program of its own, for end-to-end tests of the real
// program (docs/tasks.md): serves HTTPS on 127.0.0.1 with a throwaway CA,
// prints one JSON line {"port","base","caFile","token"} and runs until its
// standard input closes or it is terminated. `--sections` gives the inbox two
// sections with a task in each.
#include <stdlib.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

#include "fake_http_server.h"
#include "fake_todoist.h"
#include "test_certificates.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

}  // namespace

int main(int argc, char** argv) {
  std::string token = "fake-todoist-token-0000000000";
  bool sections = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--token" && i + 1 < argc) token = argv[i + 1];
    if (std::string(argv[i]) == "--sections") sections = true;
  }
  std::string folder = (std::filesystem::temp_directory_path() / "zarp-todoist-fake-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::cerr << "cannot make a temporary folder\n";
    return 1;
  }
  const auto certificates = zarp::net::testing::make_test_certificates(folder);
  zarp::tasks::testing::FakeTodoist todoist(token);
  todoist.add_project("inbox-1", "Inbox", true);
  todoist.add_project("work-1", "Work");
  if (sections) {
    todoist.add_section("section-errands", "inbox-1", "Errands");
    todoist.add_section("section-reading", "inbox-1", "Reading");
    todoist.add_item({{"project_id", "inbox-1"}, {"section_id", "section-errands"}, {"content", "Buy stamps"}});
    todoist.add_item({{"project_id", "inbox-1"}, {"section_id", "section-reading"}, {"content", "Finish the novel"}});
  }
  zarp::net::testing::FakeHttpServer server([&](const auto& request) { return todoist.handle(request); },
                                            &certificates);
  std::signal(SIGTERM, request_stop);
  std::signal(SIGINT, request_stop);
  zarp::Json line = {{"port", server.port()},
                     {"base", server.url("/api/v1")},
                     {"caFile", certificates.ca_file.string()},
                     {"token", token}};
  std::cout << zarp::dump_json(line) << std::endl;
  // Standard input closing ends the fake as well as a signal does.
  std::signal(SIGPIPE, SIG_IGN);
  char c;
  while (!stop_requested && std::cin.get(c)) {}
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
