/*
 * Switches a web view's WebKit settings off one at a time and reports whether they stayed off. The
 * first failing property ends the run, so properties set before it stay changed. A switch that
 * this WebKit does not offer gives kPolicyUnavailable, and one that still reads as on gives a
 * failure code.
 */
#include "zarp/plugin_webview/webkit_policy.h"

#include <webkit2/webkit2.h>

#include <string>

#include "zarp/plugin_webview/failure_code.h"

namespace zarp::plugin_webview {

namespace {

constexpr const char* kPeerConnections = "enable-webrtc";
// Switched off after peer connections, in this order.
constexpr const char* kOtherProperties[] = {"enable-dns-prefetching", "enable-webgl", "enable-webaudio",
                                            "enable-media-stream"};
// Screen capture has no settings property; it is one of WebKit's feature flags.
constexpr const char* kScreenCaptureFeature = "ScreenCapture";

bool has_property(WebKitSettings* settings, const char* name) {
  return g_object_class_find_property(G_OBJECT_GET_CLASS(settings), name) != nullptr;
}

// A GObject property that does not exist leaves `on` at FALSE and so looks switched off, which is
// why callers check has_property first.
bool property_on(WebKitSettings* settings, const char* name) {
  gboolean on = FALSE;
  g_object_get(settings, name, &on, nullptr);
  return on != FALSE;
}

// The feature of that identifier, owned by the returned list (or null).
WebKitFeature* find_feature(WebKitFeatureList* features, const char* identifier) {
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) return feature;
  }
  return nullptr;
}

}  // namespace

Status apply_webkit_policy(WebKitWebView* view) {
  // A null view ends in the same kPolicyUnavailable as a view without settings.
  WebKitSettings* settings = view == nullptr ? nullptr : webkit_web_view_get_settings(view);
  if (settings == nullptr || !has_property(settings, kPeerConnections)) return code(errors::kPolicyUnavailable);
  g_object_set(settings, kPeerConnections, FALSE, nullptr);

  for (const char* name : kOtherProperties) {
    if (!has_property(settings, name)) return code(errors::kPolicyUnavailable);
    g_object_set(settings, name, FALSE, nullptr);
    if (property_on(settings, name)) return code(errors::kPolicyFailed);
  }

  // The caller owns this list and the feature points into it, so the outcome is kept in `captured`
  // until the list is released.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  WebKitFeature* screen_capture = find_feature(features, kScreenCaptureFeature);
  Status captured = ok();
  if (screen_capture == nullptr) {
    captured = code(errors::kPolicyUnavailable);
  } else {
    webkit_settings_set_feature_enabled(settings, screen_capture, FALSE);
    if (webkit_settings_get_feature_enabled(settings, screen_capture)) captured = code(errors::kPolicyFailed);
  }
  webkit_feature_list_unref(features);
  if (!captured.ok()) return captured;

  // Peer connections were set first but are read back last, so a later step that turned them on
  // again would show here.
  if (property_on(settings, kPeerConnections)) return code(errors::kNetworkPolicyFailed);
  return ok();
}

}  // namespace zarp::plugin_webview
