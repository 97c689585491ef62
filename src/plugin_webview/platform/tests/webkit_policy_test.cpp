// The settings policy on real WebKitGTK views that are never shown: every
// feature reads back off, and a page in such a view finds neither Web Audio,
// peer connections nor WebGL, where the same view before the policy has Web
// Audio (this WebKit may be built without peer connections at all).
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>

#include "zarp/plugin_webview/webkit_policy.h"

namespace zarp::plugin_webview {
namespace {

// Gives each test a new ephemeral context and view, switches features on, applies the policy, and
// then reads the result from the settings or from a script in a loaded page. Switching them on
// first matters: a policy that did nothing would otherwise pass wherever a feature is off by
// default. Page answers come back through callbacks that write into locals of the waiting
// function, which turns the main loop until a flag is set. The null-view case does without the
// fixture and so needs no display.
class WebkitPolicy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    context_ = webkit_web_context_new_ephemeral();
    // A new widget has a floating reference. Sinking it makes the fixture the owner, so the view
    // lives without a window until TearDown.
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context_)));
  }
  void TearDown() override {
    g_object_unref(view_);
    g_object_unref(context_);
  }

  // Runs the main loop until `done` or ten seconds have passed.
  static bool run_until(const bool& done) {
    // `done` is a reference, so every turn reads the flag afresh after the callbacks have run.
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
    return done;
  }

  // Loads a small page and evaluates `script` in it; its value as text.
  std::string page_answer(const char* script) {
    struct Load {
      bool finished = false;
    } load;
    const gulong handler =
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                           if (event == WEBKIT_LOAD_FINISHED) static_cast<Load*>(data)->finished = true;
                         }),
                         &load);
    // Each call loads a new document, so a script asked after the policy does not run in a page
    // created before it.
    webkit_web_view_load_html(view_, "<!doctype html><body>plugin</body>", "about:blank");
    EXPECT_TRUE(run_until(load.finished));
    // `load` ends with this call; a second call's load would otherwise signal into a dead stack
    // frame.
    g_signal_handler_disconnect(view_, handler);

    struct Answer {
      bool done = false;
      std::string text;
    } answer;
    webkit_web_view_evaluate_javascript(
        view_, script, -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* a = static_cast<Answer*>(data);
          GError* error = nullptr;
          // Null means that the script threw or could not be run. The error becomes the answer's
          // text, so a failed comparison shows it.
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value != nullptr) {
            char* text = jsc_value_to_string(value);
            // Copied because the C string belongs to the caller and is freed on the next line.
            a->text = text;
            g_free(text);
            g_object_unref(value);
          } else {
            a->text = std::string("error: ") + (error != nullptr ? error->message : "");
            g_clear_error(&error);
          }
          a->done = true;
        },
        &answer);
    EXPECT_TRUE(run_until(answer.done));
    return answer.text;
  }

  bool on(const char* property) {
    // GObject writes a gboolean, which is an int, so a C++ bool would be too small to receive it.
    gboolean value = FALSE;
    g_object_get(webkit_web_view_get_settings(view_), property, &value, nullptr);
    return value != FALSE;
  }

  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

// typeof yields "undefined" for a missing name instead of throwing, and a page without WebGL gets
// null for its context, so a fully restricted page answers "undefined:undefined:true".
constexpr const char* kProbe =
    "[typeof AudioContext, typeof RTCPeerConnection, document.createElement('canvas').getContext('webgl') === null]"
    ".join(':')";

TEST_F(WebkitPolicy, EveryFeatureReadsBackOff) {
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  g_object_set(settings, "enable-webrtc", TRUE, "enable-webgl", TRUE, "enable-webaudio", TRUE, "enable-media-stream",
               TRUE, nullptr);
  ASSERT_TRUE(apply_webkit_policy(view_).ok());
  for (const char* property :
       {"enable-webrtc", "enable-dns-prefetching", "enable-webgl", "enable-webaudio", "enable-media-stream"})
    EXPECT_FALSE(on(property)) << property;
  // Screen capture is looked up by identifier in WebKit's feature list instead of by a settings
  // property. The list is owned here and released after the loop.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool seen = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "ScreenCapture") != 0) continue;
    seen = true;
    EXPECT_FALSE(webkit_settings_get_feature_enabled(settings, feature));
  }
  webkit_feature_list_unref(features);
  // Without this, a WebKit that does not list the feature would pass with nothing checked.
  EXPECT_TRUE(seen);
}

TEST_F(WebkitPolicy, AHardenedPageHasNoWebAudioPeerConnectionsNorWebGL) {
  g_object_set(webkit_web_view_get_settings(view_), "enable-webrtc", TRUE, "enable-webaudio", TRUE, nullptr);
  // Shows that the view can offer Web Audio and the probe can find it, so "undefined" afterwards
  // is the policy's doing.
  EXPECT_EQ(page_answer("typeof AudioContext"), "function") << "before the policy the page has Web Audio";
  ASSERT_TRUE(apply_webkit_policy(view_).ok());
  EXPECT_EQ(page_answer(kProbe), "undefined:undefined:true");
}

TEST(WebkitPolicyWithoutView, IsUnavailable) {
  const Status none = apply_webkit_policy(nullptr);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), std::string(errors::kPolicyUnavailable));
}

}  // namespace
}  // namespace zarp::plugin_webview
