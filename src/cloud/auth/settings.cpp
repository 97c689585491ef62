/*
 * Keeps one process-wide copy of the cloud settings, filled from the build constants on first use,
 * handed out by value under a mutex and replaceable for a scope.
 */
#include "zarp/cloud_auth/settings.h"

#include <mutex>

#include "cloud_build_settings.h"

namespace zarp::cloud_auth {

namespace {

std::mutex& settings_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers must hold settings_mutex() for as long as they use the reference.
CloudBuildSettings& current() {
  static CloudBuildSettings value = build_cloud_settings();
  return value;
}

}  // namespace

CloudBuildSettings build_cloud_settings() {
  CloudBuildSettings s;
  s.config = CloudConfig{build::kBackendUrl, build::kSupabaseUrl, build::kPublishableKey};
  s.web_app_origin = build::kWebAppOrigin;
  s.public_site_url = build::kPublicSiteUrl;
  s.public_site_origin = build::kPublicSiteOrigin;
  s.community_invite_url = build::kCommunityInviteUrl;
  return s;
}

CloudBuildSettings cloud_settings() {
  std::lock_guard lock(settings_mutex());
  return current();
}

void set_cloud_settings(CloudBuildSettings settings) {
  std::lock_guard lock(settings_mutex());
  current() = std::move(settings);
}

// The old settings are copied into previous_ before the body installs the new ones; nested scopes
// must end in reverse order.
ScopedCloudSettings::ScopedCloudSettings(CloudBuildSettings settings) : previous_(cloud_settings()) {
  set_cloud_settings(std::move(settings));
}

ScopedCloudSettings::~ScopedCloudSettings() { set_cloud_settings(std::move(previous_)); }

}  // namespace zarp::cloud_auth
