// Start-up stages of a GTK + WebKitGTK program, seen from outside: loaded
// with LD_PRELOAD, this library stands in front of a few library calls and
// appends "<epoch ms> <pid> <stage>" lines to $ZARP_STARTUP_TRACE. Child
// processes inherit it, so WebKit's web and network processes note their own
// start. The traced program is not changed; bench/startup.mjs reads the lines.
// It links nothing but libc and libdl (every process the driver starts loads
// it), and reaches GTK, Qt and WebKit only through dlsym.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

// Opaque stand-ins for the GTK and WebKit types of the calls we stand in front of.
using gboolean = int;
using gpointer = void*;
struct GtkWidget;
struct WebKitWebView;
struct WebKitWebContext;
struct WebKitURISchemeRequest;
struct WebKitURISchemeResponse;
struct FcConfig;
struct FcPattern;
using FcResult = int;
using FcChar8 = unsigned char;
using WebKitURISchemeRequestCallback = void (*)(WebKitURISchemeRequest*, gpointer);
using GDestroyNotify = void (*)(gpointer);

namespace {

void note(const char* stage, const char* detail = "") {
  const char* path = std::getenv("ZARP_STARTUP_TRACE");
  if (path == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char line[512];
  int n = std::snprintf(line, sizeof line, "%.3f %d %s %s\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6,
                        static_cast<int>(getpid()), stage, detail);
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] auto written = write(fd, line, n > 0 && n < static_cast<int>(sizeof line) ? n : 0);
  close(fd);
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

const char* request_uri(WebKitURISchemeRequest* request) {
  static auto get = reinterpret_cast<const char* (*)(WebKitURISchemeRequest*)>(
      dlsym(RTLD_DEFAULT, "webkit_uri_scheme_request_get_uri"));
  return get ? get(request) : "";
}

__attribute__((constructor)) void on_load() {
  char exe[256] = {};
  [[maybe_unused]] auto n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  note("process-loaded", exe);
}

}  // namespace

extern "C" {

gboolean gtk_init_check(int* argc, char*** argv) {
  note("gtk-init-start");
  gboolean ok = next<gboolean (*)(int*, char***)>("gtk_init_check")(argc, argv);
  note("gtk-init-end");
  return ok;
}

void gtk_init(int* argc, char*** argv) {
  note("gtk-init-start");
  next<void (*)(int*, char***)>("gtk_init")(argc, argv);
  note("gtk-init-end");
}

// QApplication::QApplication(int&, char**, int)
void _ZN12QApplicationC1ERiPPci(void* self, int& argc, char** argv, int flags) {
  note("qt-init-start");
  next<void (*)(void*, int&, char**, int)>("_ZN12QApplicationC1ERiPPci")(self, argc, argv, flags);
  note("qt-init-end");
}

GtkWidget* gtk_window_new(int type) {
  static bool first = true;
  if (first) note("first-window");
  first = false;
  return next<GtkWidget* (*)(int)>("gtk_window_new")(type);
}

void webkit_web_view_load_uri(WebKitWebView* view, const char* uri) {
  note("load-uri", uri);
  next<void (*)(WebKitWebView*, const char*)>("webkit_web_view_load_uri")(view, uri);
}

// Each scheme's handler is wrapped so that a request's arrival is noted too:
// the gap to its answer shows a main thread busy elsewhere.
struct SchemeHandler {
  WebKitURISchemeRequestCallback callback;
  gpointer data;
};

static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  note("scheme-request", request_uri(request));
  auto* handler = static_cast<SchemeHandler*>(data);
  handler->callback(request, handler->data);
}

void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const char* scheme,
                                            WebKitURISchemeRequestCallback callback, gpointer data,
                                            GDestroyNotify destroy) {
  auto* handler = new SchemeHandler{callback, data};  // lives as long as the program
  next<void (*)(WebKitWebContext*, const char*, WebKitURISchemeRequestCallback, gpointer, GDestroyNotify)>(
      "webkit_web_context_register_uri_scheme")(context, scheme, on_scheme_request, handler, destroy);
}

void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                    WebKitURISchemeResponse* response) {
  note("scheme-answer", request_uri(request));
  next<void (*)(WebKitURISchemeRequest*, WebKitURISchemeResponse*)>("webkit_uri_scheme_request_finish_with_response")(
      request, response);
}

// Every font lookup by family, with the family asked for first: WebKit makes
// one for each family of a CSS font stack it tries, per size and weight.
FcPattern* FcFontMatch(FcConfig* config, FcPattern* pattern, FcResult* result) {
  static auto get_string = reinterpret_cast<FcResult (*)(const FcPattern*, const char*, int, FcChar8**)>(
      dlsym(RTLD_DEFAULT, "FcPatternGetString"));
  char family[128] = "?";
  FcChar8* value = nullptr;
  if (get_string && get_string(pattern, "family", 0, &value) == 0 && value != nullptr) {
    std::snprintf(family, sizeof family, "%s", reinterpret_cast<const char*>(value));
    for (char* c = family; *c; ++c)
      if (*c == ' ') *c = '_';  // one word: the trace's lines are split at spaces
  }
  note("fc-font-match", family);
  return next<FcPattern* (*)(FcConfig*, FcPattern*, FcResult*)>("FcFontMatch")(config, pattern, result);
}

}  // extern "C"
