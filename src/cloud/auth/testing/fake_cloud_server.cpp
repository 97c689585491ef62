// A standalone cloud for end-to-end tests of the real program: the fake of
// fake_cloud.h behind HTTPS with a throwaway CA naming its three hosts.
// Prints one JSON line with what the program needs (its trust anchor, the
// connect-to entries, the configuration and the web application's origin),
// then serves until SIGINT or SIGTERM. docs/calendar-test-services.md.
//
//   zarp_fake_cloud_server --dir FOLDER [--block-format 0|1] [--user EMAIL:PASSWORD]...
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "fake_cloud.h"
#include "zarp/base/crypto.h"
#include "zarp/base/json.h"

namespace {

// A stable cloud identifier per e-mail, so that two runs agree.
std::string user_id_for(const std::string& email) {
  const std::string h = zarp::sha256_hex(email);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-4" + h.substr(13, 3) + "-a" + h.substr(17, 3) + "-" +
         h.substr(20, 12);
}

int usage() {
  std::cerr << "usage: zarp_fake_cloud_server --dir FOLDER [--block-format 0|1] [--user EMAIL:PASSWORD]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::vector<std::pair<std::string, std::string>> users;
  int block_format = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--dir") {
      dir = value;
    } else if (option == "--block-format" && (value == "0" || value == "1")) {
      block_format = value == "1" ? 1 : 0;
    } else if (option == "--user" && value.find(':') != std::string::npos) {
      users.emplace_back(value.substr(0, value.find(':')), value.substr(value.find(':') + 1));
    } else {
      return usage();
    }
  }
  if (dir.empty() || argc % 2 == 0) return usage();
  if (users.empty()) users.emplace_back("tester@example.com", "secret-password");

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::filesystem::create_directories(dir);
  zarp::cloud_auth::testing::FakeCloudServer server(dir);
  server.cloud.set_initial_block_format(block_format);
  for (const auto& [email, password] : users) server.cloud.add_user({user_id_for(email), email, password, "", false});

  zarp::Json ready = zarp::Json::object();
  ready["httpsPort"] = server.https.port();
  ready["caFile"] = server.ca_file();
  std::string connect;
  for (const std::string& entry : server.connect_to()) connect += (connect.empty() ? "" : " ") + entry;
  ready["connectTo"] = connect;
  zarp::Json config = zarp::Json::object();
  config["backendUrl"] = server.backend_url();
  config["supabaseUrl"] = server.supabase_url();
  config["publishableKey"] = std::string(zarp::cloud_auth::testing::kFakePublishableKey);
  ready["config"] = config;
  ready["webAppOrigin"] = server.web_app_origin();
  std::cout << zarp::dump_json(ready) << std::endl;

  int signal_number = 0;
  sigwait(&stop, &signal_number);
  return 0;
}
