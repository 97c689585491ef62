// The companion cat's colour for a mood and its pixel palette, shared by the
// island's cat and the float box's.
#pragma once

#include <QColor>
#include <QVariantMap>

#include "records/palette.h"
#include "shared/agent_cat.h"

namespace zarp::native_island {

// Calm: the colours' foreground (#E6E6E6 without one); working, compacting
// and waiting: blue, purple, orange; done: green; failed: red.
QColor agent_cat_mood_color(AgentCatMood mood, const IslandColors& colors);
// {"#": the colour, "+": at 42 %, "-": at 16 %}.
QVariantMap agent_cat_palette(const QColor& color);

}  // namespace zarp::native_island
