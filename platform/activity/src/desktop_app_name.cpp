#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <map>
#include <memory>
#include <mutex>

#include "zarp/activity/activity_probe.h"
#include "zarp/base/ascii.h"

namespace zarp::activity {

namespace {

struct AppInfoUnref {
  void operator()(GAppInfo* info) const { g_object_unref(info); }
};
using AppInfoPtr = std::unique_ptr<GAppInfo, AppInfoUnref>;

std::string name_of(GAppInfo* info) {
  const char* name = info ? g_app_info_get_name(info) : nullptr;
  return name ? name : "";
}

std::string entry_named(const std::string& stem) {
  if (stem.empty()) return "";
  const std::string id = stem + ".desktop";
  AppInfoPtr info(G_APP_INFO(g_desktop_app_info_new(id.c_str())));
  return name_of(info.get());
}

std::string entry_with_startup_class(const std::string& wm_class) {
  GList* all = g_app_info_get_all();
  std::string found;
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* info = static_cast<GAppInfo*>(item->data);
    if (found.empty() && G_IS_DESKTOP_APP_INFO(info)) {
      const char* startup = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info));
      if (startup && wm_class == startup) found = name_of(info);
    }
  }
  g_list_free_full(all, g_object_unref);
  return found;
}

std::string look_up(const std::string& instance, const std::string& wm_class) {
  for (const std::string& stem : {wm_class, ascii_lowercase(wm_class), instance})
    if (std::string name = entry_named(stem); !name.empty()) return name;
  if (std::string name = entry_with_startup_class(wm_class); !name.empty()) return name;
  return wm_class;
}

}  // namespace

std::string desktop_app_name(const std::string& instance, const std::string& wm_class) {
  if (wm_class.empty()) return "";
  static std::mutex lock;
  static std::map<std::string, std::string> names;
  std::lock_guard guard(lock);
  const std::string key = instance + '\n' + wm_class;
  auto found = names.find(key);
  if (found == names.end()) found = names.emplace(key, look_up(instance, wm_class)).first;
  return found->second;
}

}  // namespace zarp::activity
