/*
 * Keeps one settings value behind one mutex. Readers get a copy and writers replace the whole
 * value, so a caller works on a snapshot that a later change does not touch.
 */
#include "zarp/net/net_settings.h"

#include <mutex>

#include "net_build_settings.h"

namespace zarp::net {
namespace {

std::mutex& settings_mutex() {
  static std::mutex m;
  return m;
}

// The reference is used only while settings_mutex() is held.
NetSettings& current() {
  static NetSettings s = build_net_settings();
  return s;
}

}  // namespace

NetSettings build_net_settings() {
  NetSettings s;
  s.services.google_oauth_authorize = build::kGoogleOAuthAuthorize;
  s.services.google_oauth_token = build::kGoogleOAuthToken;
  s.services.microsoft_oauth_authorize = build::kMicrosoftOAuthAuthorize;
  s.services.microsoft_oauth_token = build::kMicrosoftOAuthToken;
  s.services.icloud_caldav_well_known = build::kICloudCalDavWellKnown;
  return s;
}

NetSettings net_settings() {
  std::lock_guard lock(settings_mutex());
  return current();
}

void set_net_settings(NetSettings settings) {
  std::lock_guard lock(settings_mutex());
  current() = std::move(settings);
}

ScopedNetSettings::ScopedNetSettings(NetSettings settings) : previous_(net_settings()) {
  set_net_settings(std::move(settings));
}

// Nested scopes must end in reverse order, since each puts back the value it found.
ScopedNetSettings::~ScopedNetSettings() { set_net_settings(std::move(previous_)); }

}  // namespace zarp::net
