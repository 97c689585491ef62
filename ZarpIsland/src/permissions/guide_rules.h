// The permission guide's rules, apart from its window: which settings page a
// kind opens (GNOME's settings, when installed), the caller's texts, where
// the panel goes under the settings window, when the guide ends after that
// window has gone, and the instruction line with the names set apart.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::native_island {

inline constexpr int kGuideWidth = 537;
inline constexpr int kGuideHeight = 112;
// The settings program's window class.
inline constexpr const char* kSettingsWindowClass = "gnome-control-center";

// The settings program and its page for the kind: `gnome-control-center
// location|microphone|notifications` when `find` finds it on PATH; none for
// the other kinds or without it (the guide cannot be formed).
std::optional<QStringList> guide_settings_command(std::string_view kind,
                                                  const std::function<QString(const QString&)>& find);

struct PermissionGuideTexts {
  std::string title, hint, appName;
  std::optional<std::string> permission;
  std::string done, granted, close;
};
Result<PermissionGuideTexts> decode_guide_texts(std::string_view json);

// 10 under the settings window, its right edge 10 inside the window's, at
// most 537 wide (20 narrower than a narrow window). Not clamped to a screen.
QRect guide_frame_under(const QRect& settings);
// The middle of the screen, while no settings window was seen.
QRect guide_frame_centred(const QRect& screen);

// The 0.15 s poll's bookkeeping: the guide waits without limit for the
// settings window; once seen, it ends on the 13th poll in a row without it.
class GuideFollow {
 public:
  // True when the guide must end now.
  bool missed();
  void seen() {
    seen_ = true;
    missed_ = 0;
  }

 private:
  bool seen_ = false;
  int missed_ = 0;
};

// The line as rich text: `text` in the secondary ink, every occurrence of
// the app's name and the permission's name (when not empty) in medium
// weight; everything else escaped.
QString guide_title_html(const std::string& text, const std::string& appName,
                         const std::optional<std::string>& permission);

}  // namespace zarp::native_island
