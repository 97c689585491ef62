/*
 * Builds the shelf's menu contents as plain lists in English or Chinese, without running any
 * command. The card menu is put together from the card's first entry, its number of entries and
 * the board being shown, while the other tables are fixed apart from their language. The order in
 * which items are added is the order in which they are returned.
 */
#include "clipboard/clip_menus.h"

#include <QString>
#include <QUrl>

namespace zarp::clip {

namespace {

std::string pair_text(bool english, const char* en, const char* zh) { return english ? en : zh; }

}  // namespace

// A card with a single editable image gives Paste, Paste as Plain Text, Copy, Rename, Annotate,
// Open, Preview and Pin to, then the divider and Delete. Several entries drop Rename, Annotate and
// Trim.
std::vector<CardMenuItem> card_menu(const ClipCard& card, const std::optional<std::string>& board,
                                    const std::vector<ClipPinboard>& pinboards, bool english) {
  // The card must hold at least one entry, because front() on an empty list is undefined. A
  // grouped card is judged by this entry's kind alone.
  const ClipEntry& first = card.entries.front();
  const ClipKind kind = first.kind;
  const bool one = card.entries.size() == 1;
  std::vector<CardMenuItem> items;
  auto add = [&](CardAction action, const char* en, const char* zh, const char* shortcut = "") {
    items.push_back({action, pair_text(english, en, zh), shortcut});
  };
  add(CardAction::paste, "Paste", "粘贴");
  add(CardAction::paste_plain, "Paste as Plain Text", "以纯文本粘贴");
  add(CardAction::copy, "Copy", "复制", "Ctrl+C");
  if (one) add(CardAction::rename, "Rename…", "重命名…", "Ctrl+R");
  if (kind == ClipKind::text || kind == ClipKind::link) add(CardAction::edit, "Edit…", "编辑…", "Ctrl+E");
  if (one) {
    const auto media = editable_media(first);
    // An empty `media` equals neither value, so an entry without editable media gets neither item.
    // Both share Ctrl+E with Edit, so the key's meaning depends on the entry.
    if (media == ClipMedia::image) add(CardAction::annotate, "Annotate…", "标注…", "Ctrl+E");
    if (media == ClipMedia::video) add(CardAction::trim, "Trim…", "剪辑…", "Ctrl+E");
  }
  if (kind == ClipKind::link || kind == ClipKind::file || kind == ClipKind::image)
    add(CardAction::open, "Open", "打开", "Ctrl+O");
  add(CardAction::preview, "Preview", "预览", "Space");
  if (kind != ClipKind::secret) add(CardAction::pin_to, "Pin to", "固定到");
  if (board) {
    for (const ClipPinboard& b : pinboards) {
      // A board id that is not among the pinboards adds no item, as there would be no name to
      // show.
      if (b.id != *board) continue;
      // Pushed directly because the title contains the board's name, and `add` takes only fixed
      // texts.
      items.push_back({CardAction::remove_from_board,
                       english ? "Remove from \u201c" + b.name + "\u201d" : "从「" + b.name + "」移除", ""});
      break;
    }
  }
  if (kind == ClipKind::file) {
    // An entry without URLs becomes an empty QUrl here, which the next check rejects, so front()
    // is not called on an empty list.
    const QUrl url(QString::fromStdString(first.urls.empty() ? std::string() : first.urls.front()));
    if (!url.isEmpty() && url.isValid()) add(CardAction::show_in_folder, "Show in Folder", "在文件夹中显示");
  }
  add(CardAction::divider, "", "");
  add(CardAction::remove, "Delete", "删除");
  return items;
}

std::vector<MenuChoice> pause_choices(bool english) {
  return {{pair_text(english, "For 15 Minutes", "15 分钟"), 15},
          {pair_text(english, "For 1 Hour", "1 小时"), 60},
          {pair_text(english, "For 8 Hours", "8 小时"), 480},
          {pair_text(english, "Until Resumed", "直到手动恢复"), 0}};
}

// The values are plain days, with a month counted as 30 and a year as 365 whatever the calendar
// says.
std::vector<MenuChoice> retention_choices(bool english) {
  return {{pair_text(english, "A Day", "1 天"), 1},
          {pair_text(english, "A Week", "1 周"), 7},
          {pair_text(english, "A Month", "1 个月"), 30},
          {pair_text(english, "A Year", "1 年"), 365}};
}

// The paused flag decides first: an end time given while recording still yields no title. With
// "18:30" the English title is "Resume (paused until 18:30)".
std::optional<std::string> resume_title(bool paused, const std::optional<std::string>& until_hhmm, bool english) {
  if (!paused) return std::nullopt;
  if (!until_hhmm) return pair_text(english, "Resume", "恢复记录");
  return english ? "Resume (paused until " + *until_hhmm + ")" : "恢复记录（原定 " + *until_hhmm + "）";
}

std::vector<Shortcut> shortcut_table(bool english) {
  // The keys as this desktop has them: the shelf's Ctrl+Super+V, the capture
  // keys with Super, the shelf's own keys with Ctrl (Linux's copy is Ctrl+C).
  const char* rows[][3] = {
      {"Ctrl+Super+V", "Open or close the shelf", "打开 / 关闭面板"},
      {"← →", "Select", "选择"},
      {"Shift+← Shift+→", "Select a run", "连续多选"},
      {"Ctrl+Click", "Add or remove one", "加选或取消"},
      {"Ctrl+A", "Select all", "全选"},
      {"↩ / Shift+↩", "Paste / as plain text", "粘贴 / 纯文本粘贴"},
      {"Ctrl+1–9", "Paste the Nth", "粘贴第 N 张"},
      {"Space", "Preview", "预览"},
      {"Ctrl+C", "Copy", "复制"},
      {"Ctrl+E", "Edit", "编辑"},
      {"Ctrl+R", "Rename", "命名"},
      {"Ctrl+N", "New text item", "新建文本条目"},
      {"Ctrl+F", "Search", "搜索"},
      {"⌫", "Delete", "删除"},
      {"Ctrl+← Ctrl+→", "Switch pinboard", "切换钉板"},
      {"Alt+Shift+Super+3 / 4 / 5", "Full screen / area / record", "全屏截图 / 框选 / 录屏"},
  };
  std::vector<Shortcut> out;
  // Column 0 holds the keys for both languages, column 1 the English text and column 2 the
  // Chinese, so a new row needs all three; a missing one would be a null pointer.
  for (const auto& row : rows) out.push_back({row[0], english ? row[1] : row[2]});
  return out;
}

std::string shortcut_line(const Shortcut& row) { return row.keys + "\u3000" + row.description; }

}  // namespace zarp::clip
