// The cloud account's build settings (cmake/BuildSettings.cmake), all empty
// by default. The core uses the web application's origin (its "/login" page
// runs the web sign-in); the other values reach the front end, which hands
// the configuration to the sign-in commands. Tests replace the value.
#pragma once

#include <string>

#include "zarp/cloud_auth/config.h"

namespace zarp::cloud_auth {

struct CloudBuildSettings {
  CloudConfig config;
  std::string web_app_origin;
  std::string public_site_url;
  std::string public_site_origin;
  std::string community_invite_url;
};

CloudBuildSettings build_cloud_settings();  // the build's values
CloudBuildSettings cloud_settings();        // the current value; any thread
void set_cloud_settings(CloudBuildSettings settings);

class ScopedCloudSettings {
 public:
  explicit ScopedCloudSettings(CloudBuildSettings settings);
  ~ScopedCloudSettings();
  ScopedCloudSettings(const ScopedCloudSettings&) = delete;
  ScopedCloudSettings& operator=(const ScopedCloudSettings&) = delete;

 private:
  CloudBuildSettings previous_;
};

}  // namespace zarp::cloud_auth
