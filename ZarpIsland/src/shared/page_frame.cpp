/*
 * Decides what surrounds a tab's page in the expanded island. page_frame asks page_kind first,
 * then picks paddings and scrolling by kind, so what a kind does not set keeps the defaults of
 * PageFrame. The text size, colour and message helpers are independent lookups. Nothing here keeps
 * state, but journal_entries returns pointers into its caller's notes.
 */
#include "shared/page_frame.h"

#include <algorithm>

namespace zarp::native_island {

// Tab 4 has no case, so it reaches the agents page through the default, as a negative or unknown
// number does.
PageKind page_kind(int tab) {
  switch (tab) {
    case 0: return PageKind::Map;
    case 1: return PageKind::Focus;
    case 2: return PageKind::Journal;
    case 3: return PageKind::Cat;
    case 5: return PageKind::Coffee;
    case 6: return PageKind::MenuBar;
    case 7: return PageKind::Calendar;
    case 8: return PageKind::Git;
    default: return PageKind::Agents;
  }
}

QString page_kind_name(PageKind kind) {
  switch (kind) {
    case PageKind::Map: return QStringLiteral("map");
    case PageKind::Focus: return QStringLiteral("focus");
    case PageKind::Journal: return QStringLiteral("journal");
    case PageKind::Cat: return QStringLiteral("cat");
    case PageKind::Coffee: return QStringLiteral("coffee");
    case PageKind::MenuBar: return QStringLiteral("menuBar");
    case PageKind::Calendar: return QStringLiteral("calendar");
    case PageKind::Git: return QStringLiteral("git");
    case PageKind::Agents: return QStringLiteral("agents");
  }
  // Reached only by a value outside the enum, since the cases cover every enumerator.
  return {};
}

PageFrame page_frame(int tab) {
  PageFrame frame;
  frame.kind = page_kind(tab);
  switch (frame.kind) {
    case PageKind::Cat:
      frame.inset = 20;
      frame.top = 0;
      frame.bottom = 24;
      break;
    case PageKind::Agents:
      frame.inset = kExpandedContentInset;
      frame.bottom = 10;
      break;
    case PageKind::Git: frame.scrolls = false; break;
    default: break;
  }
  return frame;
}

double map_text_size(int fontPt) {
  switch (fontPt) {
    case 10: return 11;
    case 12: return 12;
    default: return 11.5;  // 11 and any size without its own step
  }
}

double map_title_size(int fontPt) { return fontPt + 4; }

QColor map_muted_color(bool light) { return light ? QColor(110, 110, 115) : QColor(142, 142, 147); }

MessageLook message_look(bool pending, bool hasAction, const QColor& settled) {
  return {pending ? QColor(Qt::gray) : settled, hasAction, 11};
}

// The result borrows from `notes`: its pointers dangle once that vector is destroyed or
// reallocated, so use them before it changes.
std::vector<const IslandNote*> journal_entries(const std::vector<IslandNote>& notes,
                                               const std::optional<std::string>& filter) {
  std::vector<const IslandNote*> out;
  const std::string target = filter ? "task:" + *filter : std::string();
  for (const auto& note : notes) {
    // With a filter, a note without links is dropped. Filter "42" keeps a note that has at least
    // one link to "task:42".
    const bool keep =
        !filter || (note.links && std::any_of(note.links->begin(), note.links->end(),
                                              [&](const JournalLink& l) { return l.targetId == target; }));
    if (keep) out.push_back(&note);
  }
  return out;
}

}  // namespace zarp::native_island
