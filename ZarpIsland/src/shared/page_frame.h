// Everything around a tab's page in the expanded island: which page a tab
// shows, its paddings, whether it scrolls, the map page's text sizes, the
// message line's look and the journal's entries for the filter task. The
// page itself reports its height through IslandModel::reportContentHeight.
#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "records/snapshot.h"
#include "shared/shell_motion.h"

namespace zarp::native_island {

// Which page a tab number shows; any number without a page of its own is
// the agents page.
enum class PageKind { Map, Focus, Journal, Cat, Coffee, MenuBar, Calendar, Git, Agents };
PageKind page_kind(int tab);
QString page_kind_name(PageKind kind);

// The space between the page and the message line under it.
inline constexpr double kPageMessageSpacing = 12;

struct PageFrame {
  PageKind kind = PageKind::Map;
  double inset = kWidePanelInset;  // left and right
  double top = 6, bottom = 32;
  bool scrolls = true;  // the git board scrolls by itself
  friend bool operator==(const PageFrame&, const PageFrame&) = default;
};
PageFrame page_frame(int tab);

// The map page's body text and title sizes for the island's base font size,
// and its muted colour.
double map_text_size(int fontPt);
double map_title_size(int fontPt);
QColor map_muted_color(bool light);

struct MessageLook {
  QColor color;
  bool underlined = false;  // the line is a button that runs its action
  double fontPt = 11;
  friend bool operator==(const MessageLook&, const MessageLook&) = default;
};
// Gray while an action waits for its answer, else the settled colour: the
// focus phase's, or the failure colour for a failure.
MessageLook message_look(bool pending, bool hasAction, const QColor& settled);

// The journal's entries in snapshot order: every note without a filter,
// else the notes that link to "task:" + the filter task's id.
std::vector<const IslandNote*> journal_entries(const std::vector<IslandNote>& notes,
                                               const std::optional<std::string>& filter);

}  // namespace zarp::native_island
