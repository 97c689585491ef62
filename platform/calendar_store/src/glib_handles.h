// Owning handles for the GLib objects the store works with.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace zarp::calendar_store::glib {

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using Text = std::unique_ptr<gchar, GFree>;

// The message of an error, or a fallback when the library gave none.
inline std::string message(const GError* error, const char* fallback = "The calendar store failed.") {
  return error && error->message ? std::string(error->message) : std::string(fallback);
}

inline std::string take_text(gchar* text) {
  Text owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace zarp::calendar_store::glib
