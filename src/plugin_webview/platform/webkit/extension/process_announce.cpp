// Loaded by WebKit into every web process of a plugin view's context: tells
// the context this process's id, so that the host samples the right process
// from /proc without guessing among WebKit's children. In WebKit's sandbox
// the process sees only the id of its own PID namespace, so the namespace
// (the inode of /proc/self/ns/pid) goes with it, and the host finds the id
// it knows the process by (host_pid_of).
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  struct stat ns {};
  const guint64 ns_inode = ::stat("/proc/self/ns/pid", &ns) == 0 ? static_cast<guint64>(ns.st_ino) : 0;
  WebKitUserMessage* message =
      webkit_user_message_new("zarp-plugin-process", g_variant_new("(it)", static_cast<gint32>(getpid()), ns_inode));
  webkit_web_extension_send_message_to_context(extension, message, nullptr, nullptr, nullptr);
}
