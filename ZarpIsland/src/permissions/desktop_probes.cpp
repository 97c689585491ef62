// The desktop's answers behind the permission statuses: the X server, the
// PulseAudio server, GeoClue and Evolution Data Server. Each blocks (a
// connection, a D-Bus call); the core asks them off the main thread.
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "permissions/permission_status.h"
#include "zarp/calendar_store/eds_calendar_store.h"
#include "zarp/places/location_permission.h"

// Last: Xlib defines names (Status, Bool) that the headers above use.
#include <X11/Xlib.h>

namespace zarp::native_island {
namespace {

// A Wayland session may still offer an X server (Xwayland), which sees only
// its own clients: the session type decides.
bool x11_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (type != nullptr && std::string_view(type) == "wayland") return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

bool xtest_offered() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int opcode = 0, event = 0, error = 0;
  const bool offered = XQueryExtension(display, "XTEST", &opcode, &event, &error);
  XCloseDisplay(display);
  return offered;
}

// Connects to the sound server without starting one: refused (access) is 2;
// no server, or one without a default source, is 3.
int32_t microphone_status() {
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return 3;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Zarp Calendar");
  int32_t status = 3;
  if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    pa_context_state_t state = PA_CONTEXT_CONNECTING;
    while (state != PA_CONTEXT_READY && state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED) {
      if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
      state = pa_context_get_state(context);
    }
    if (state == PA_CONTEXT_READY) {
      struct Answer {
        bool done = false;
        std::string source;
      } answer;
      pa_operation* op = pa_context_get_server_info(
          context,
          [](pa_context*, const pa_server_info* info, void* data) {
            auto* a = static_cast<Answer*>(data);
            if (info != nullptr && info->default_source_name != nullptr) a->source = info->default_source_name;
            a->done = true;
          },
          &answer);
      while (op != nullptr && !answer.done && pa_mainloop_iterate(loop, 1, nullptr) >= 0) {}
      if (op != nullptr) pa_operation_unref(op);
      status = answer.source.empty() ? 3 : 1;
    } else if (pa_context_errno(context) == PA_ERR_ACCESS) {
      status = 2;
    }
    pa_context_disconnect(context);
  }
  if (context != nullptr) pa_context_unref(context);
  pa_mainloop_free(loop);
  return status;
}

int32_t reminders_status() {
  using calendar_store::Access;
  static const calendar_store::CalendarStore store = calendar_store::open_eds_calendar_store({});
  switch (store.access(calendar_store::Entity::reminders)) {
    case Access::full: return 1;
    case Access::not_determined: return 0;
    default: return 2;
  }
}

}  // namespace

PermissionProbes desktop_permission_probes() {
  return {x11_session, xtest_offered, microphone_status, places::location_permission_status, reminders_status};
}

}  // namespace zarp::native_island
