// What the updater is given: the configured endpoint and verification key
// (build settings), the running version and where the program is installed.
#pragma once

#include <string>
#include <vector>

namespace zarp::updater {

struct Settings {
  std::vector<std::string> endpoints;  // https addresses of the release manifest; the first answering one wins
  std::string pubkey;                  // base64 of a minisign public-key file
  std::string current_version;         // semantic version of the running program
  std::string install_path;            // the program file that an update replaces; empty: the running executable
  std::string ca_file;                 // extra trust anchors (tests); empty: the system's
};

// Both the endpoint and the key are set: the operations may run.
inline bool configured(const Settings& s) { return !s.endpoints.empty() && !s.pubkey.empty(); }

// The manifest's key for this build: "linux-x86_64", "linux-aarch64", ...
const char* platform_key();

}  // namespace zarp::updater
