/*
 * Decides what the permission guide opens, says and where it sits, as functions of their
 * arguments, so none of it needs a window. Only GuideFollow keeps state, between polls: its owner
 * calls seen() when the settings window is found and missed() when it is not.
 */
#include "permissions/guide_rules.h"

#include <algorithm>
#include <array>
#include <vector>

#include "records/object_record.h"
#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"

namespace zarp::native_island {

namespace {

using records::Member;
using records::Presence;
using records::read_field;

// Ties each JSON key to its field; a text without "permission" is still accepted.
constexpr std::array<Member<PermissionGuideTexts>, 7> kTextMembers{{
    {"title", Presence::required, read_field<&PermissionGuideTexts::title>},
    {"hint", Presence::required, read_field<&PermissionGuideTexts::hint>},
    {"appName", Presence::required, read_field<&PermissionGuideTexts::appName>},
    {"permission", Presence::optional, read_field<&PermissionGuideTexts::permission>},
    {"done", Presence::required, read_field<&PermissionGuideTexts::done>},
    {"granted", Presence::required, read_field<&PermissionGuideTexts::granted>},
    {"close", Presence::required, read_field<&PermissionGuideTexts::close>},
}};

}  // namespace

std::optional<QStringList> guide_settings_command(std::string_view kind,
                                                  const std::function<QString(const QString&)>& find) {
  // Tested before `find` is called, because the kind itself becomes the page argument.
  if (kind != "location" && kind != "microphone" && kind != "notifications") return std::nullopt;
  const QString program = find(kSettingsWindowClass);
  if (program.isEmpty()) return std::nullopt;
  // A string_view need not end in a null, so its length is passed along.
  return QStringList{program, QString::fromUtf8(kind.data(), static_cast<int>(kind.size()))};
}

Result<PermissionGuideTexts> decode_guide_texts(std::string_view json) {
  const Json parsed = ZARP_TRY(parse_json(json));
  return read_object(parsed, "PermissionGuideTexts", kTextMembers);
}

QRect guide_frame_under(const QRect& settings) {
  // Settings at x 100, 800 wide, give width 537 and x 353; at 400 wide they give width 380 and x
  // 110, a margin of 10 on both sides.
  const int width = std::min(settings.width() - 20, kGuideWidth);
  // Computed from x and width because QRect::right() is one pixel less.
  const int right = settings.x() + settings.width() - 10;
  return QRect(right - width, settings.y() + settings.height() + 10, width, kGuideHeight);
}

QRect guide_frame_centred(const QRect& screen) {
  return QRect(screen.x() + (screen.width() - kGuideWidth) / 2, screen.y() + (screen.height() - kGuideHeight) / 2,
               kGuideWidth, kGuideHeight);
}

bool GuideFollow::missed() {
  // Misses before the first sighting are not counted, so the wait for the window has no limit.
  if (!seen_) return false;
  return ++missed_ > 12;
}

QString guide_title_html(const std::string& text, const std::string& appName,
                         const std::optional<std::string>& permission) {
  const QString line = QString::fromStdString(text);
  std::vector<QString> names;
  // An empty name would match at every position with length 0, and the loop below would never
  // advance.
  if (!appName.empty()) names.push_back(QString::fromStdString(appName));
  if (permission && !permission->empty()) names.push_back(QString::fromStdString(*permission));
  // Left to right, the earliest name at each place, matches not overlapping.
  QString out;
  int at = 0;
  while (at < line.size()) {
    int best = -1;
    QString match;
    for (const QString& name : names) {
      const int found = static_cast<int>(line.indexOf(name, at));
      // On a tie the earlier entry wins, so the app's name goes before the permission's.
      if (found >= 0 && (best < 0 || found < best)) {
        best = found;
        match = name;
      }
    }
    if (best < 0) break;
    // The search runs on the raw text and each piece is escaped afterwards, so a name containing
    // "&" is still found.
    out += line.mid(at, best - at).toHtmlEscaped() + "<span style=\"font-weight:500\">" + match.toHtmlEscaped() +
           "</span>";
    at = best + static_cast<int>(match.size());
  }
  out += line.mid(at).toHtmlEscaped();
  return out;
}

}  // namespace zarp::native_island
