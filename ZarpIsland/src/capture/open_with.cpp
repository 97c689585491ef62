// GIO first: its headers use a member named "signals", which Qt defines.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "capture/open_with.h"

#include <QByteArray>
#include <QUrl>

namespace zarp::capture {

// The type is guessed from the name alone, so the file need not be read. Programs without an id
// are left out, because open_with_app finds the program again by it.
std::vector<DesktopApp> apps_for_file(const QString& file) {
  std::vector<DesktopApp> out;
  const QByteArray name = file.toUtf8();
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(name.constData(), nullptr, 0, &uncertain);
  GList* apps = type != nullptr ? g_app_info_get_all_for_type(type) : nullptr;
  for (GList* item = apps; item != nullptr; item = item->next) {
    auto* app = G_APP_INFO(item->data);
    const char* id = g_app_info_get_id(app);
    if (id != nullptr && g_app_info_should_show(app))
      out.push_back({QString::fromUtf8(id), QString::fromUtf8(g_app_info_get_display_name(app))});
  }
  // Frees the list and the reference held on each program; ids and names have been copied into
  // `out` by then.
  g_list_free_full(apps, g_object_unref);
  g_free(type);
  return out;
}

bool open_with_app(const QString& appId, const QString& file) {
  GDesktopAppInfo* app = g_desktop_app_info_new(appId.toUtf8().constData());
  if (app == nullptr) return false;
  const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
  // The list only points into `uri`, which therefore has to live until the launch returns;
  // g_list_free frees the links and not the text.
  GList* uris = g_list_append(nullptr, const_cast<char*>(uri.constData()));
  const gboolean ok = g_app_info_launch_uris(G_APP_INFO(app), uris, nullptr, nullptr);
  g_list_free(uris);
  g_object_unref(app);
  return ok == TRUE;
}

}  // namespace zarp::capture
