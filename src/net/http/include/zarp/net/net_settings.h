// Where the outside services live and how the client reaches them: one
// process-wide settings value, filled from the build settings
// (cmake/BuildSettings.cmake) and replaced by tests.
//
// Addresses fixed by the calendar library (the Google Calendar API base, the
// Graph base, the iCloud and Dida365 domains) stay there; tests reach them
// through `connect_to` and a test CA, so the https, host and port checks of
// the providers stay real.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarp::net {

struct ServiceAddresses {
  std::string google_oauth_authorize;     // the consent page, path "/o/oauth2/v2/auth"
  std::string google_oauth_token;         // the token endpoint, path "/token"
  std::string microsoft_oauth_authorize;  // path "/common/oauth2/v2.0/authorize"
  std::string microsoft_oauth_token;      // path "/common/oauth2/v2.0/token"
  std::string icloud_caldav_well_known;
};

struct TransportSettings {
  // Extra trust anchors (PEM file); empty: the system's store only.
  std::string ca_file;
  // libcurl CONNECT_TO entries, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT":
  // the request keeps its host name (Host header, TLS name check) but the
  // connection goes to the given place.
  std::vector<std::string> connect_to;
  // Nothing: the environment's proxy settings; "": no proxy at all.
  std::optional<std::string> proxy;
  // Test builds only: "HOST=ADDRESS[,ADDRESS...]" answers that stand in for
  // the system resolver of guarded requests (AddressGuard without its own
  // resolver). The guard judges these answers like real ones; once they
  // pass, the connect-to entries above carry the connection to the local
  // fake that plays the host (the answers are documentation addresses that
  // lead nowhere). Empty in every program users run.
  std::vector<std::string> test_resolve;
};

struct NetSettings {
  ServiceAddresses services;
  TransportSettings transport;
};

NetSettings build_net_settings();  // the build's values
NetSettings net_settings();        // a copy of the current value; any thread
void set_net_settings(NetSettings settings);

// Replaces the settings for its lifetime (tests).
class ScopedNetSettings {
 public:
  explicit ScopedNetSettings(NetSettings settings);
  ~ScopedNetSettings();
  ScopedNetSettings(const ScopedNetSettings&) = delete;
  ScopedNetSettings& operator=(const ScopedNetSettings&) = delete;

 private:
  NetSettings previous_;
};

}  // namespace zarp::net
