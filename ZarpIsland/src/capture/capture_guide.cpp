/*
 * Words the permission guide in English or Chinese and passes it to a replaceable callback.
 * install_guide_opener() stores that callback in the one static behind opener();
 * nativeGuideTexts() then reduces the kind to one of two keys, builds the texts and calls it. The
 * install has to come first, since a request without a callback does nothing.
 */
#include "capture/capture_guide.h"

#include "shared/language.h"

namespace zarp::capture {

namespace {

// Returned by reference, so that assigning to the result replaces the stored callback itself.
std::function<void(const std::string&, const native_island::PermissionGuideTexts&)>& opener() {
  static std::function<void(const std::string&, const native_island::PermissionGuideTexts&)> open;
  return open;
}

std::string text(const char* en, const char* zh) { return native_island::pick(en, zh).toStdString(); }

}  // namespace

native_island::PermissionGuideTexts capture_guide_texts(const std::string& kind) {
  const std::string app = "Zarp Calendar";
  const bool accessibility = kind == "accessibility";
  const std::string permission =
      accessibility ? text("Accessibility", "辅助功能") : text("Screen Recording", "屏幕录制");
  native_island::PermissionGuideTexts t;
  t.appName = app;
  t.permission = permission;
  t.title = native_island::islandEnglish() ? "Drag " + app + " to the list above to allow " + permission
                                           : "把 " + app + " 拖到上方的列表，以允许「" + permission + "」";
  t.hint = native_island::islandEnglish()
               ? "Or click + below the list and choose " + app + ". If it is already listed, turn on its switch."
               : "也可以点列表下方的 + 选择 " + app + "；已经在列表里的话，打开右侧的开关。";
  t.done = text("Done", "完成");
  t.granted = native_island::islandEnglish() ? "Allowed, returning to " + app : "已允许，正在回到 " + app;
  t.close = text("Close", "关闭");
  return t;
}

void nativeGuideTexts(const std::string& kind) {
  // The callback receives only these two keys: an unknown or empty kind becomes
  // "screen-recording", the same fallback the texts use.
  const std::string key = kind == "accessibility" ? kind : "screen-recording";
  if (auto& open = opener()) open(key, capture_guide_texts(key));
}

void install_guide_opener(std::function<void(const std::string&, const native_island::PermissionGuideTexts&)> open) {
  opener() = std::move(open);
}

}  // namespace zarp::capture
