// Loaded by WebKit into every web process of a plugin view's context: tells
// the context this process's id, so that the host samples the right process
// from /proc without guessing among WebKit's children.
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  WebKitUserMessage* message =
      webkit_user_message_new("zarp-plugin-process", g_variant_new_int32(static_cast<gint32>(getpid())));
  webkit_web_extension_send_message_to_context(extension, message, nullptr, nullptr, nullptr);
}
