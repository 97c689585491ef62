// The float box's pixel cat at a moment: the island's companion cat frame
// for the box's mood, one empty cell around it, and the outline layer drawn
// under it (every cell next to the art, the art's own cells included).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "shared/agent_cat.h"

namespace zarp::native_island::floatbox {

struct FloatBoxCatFrame {
  QStringList rows;     // the art, 13 × 10 cells with its border
  QStringList outline;  // "o" where a cell of the art or one of its eight neighbours is set
  QVariantMap palette;  // the mood's colour as the art's palette
  double dx = 0, dy = 0;
  QString label;
};

// `animated` false gives the still frame (reduced motion).
FloatBoxCatFrame floatBoxCatFrame(AgentCatMood mood, bool animated, double seconds, bool english);
QStringList catOutline(const QStringList& padded);

}  // namespace zarp::native_island::floatbox
