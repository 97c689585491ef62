/*
 * Maps a mood to one colour, then expands a colour into the paints for a sprite's characters;
 * blank "." cells get no entry.
 */
#include "shared/agent_cat_colors.h"

namespace zarp::native_island {

QColor agent_cat_mood_color(AgentCatMood mood, const IslandColors& colors) {
  auto rgb = [](const Rgb& c) { return QColor(c.r, c.g, c.b); };
  switch (mood) {
    // Leaves the switch to reach the fallback below, where the optional foreground is tested.
    case AgentCatMood::Calm: break;
    case AgentCatMood::Working: return rgb(colors.blue);
    case AgentCatMood::Compacting: return rgb(colors.purple);
    case AgentCatMood::Waiting: return rgb(colors.orange);
    case AgentCatMood::Done: return rgb(colors.green);
    case AgentCatMood::Failed:
    case AgentCatMood::FailedQuiet: return rgb(colors.red);
  }
  return colors.fg ? rgb(*colors.fg) : QColor(QStringLiteral("#E6E6E6"));
}

QVariantMap agent_cat_palette(const QColor& color) {
  auto at = [&color](double opacity) {
    QColor faded = color;
    // Scales the alpha the colour already has: at 0.5, "+" ends up at 0.5 × 0.42 = 0.21.
    faded.setAlphaF(color.alphaF() * opacity);
    return faded;
  };
  return {{QStringLiteral("#"), color}, {QStringLiteral("+"), at(0.42)}, {QStringLiteral("-"), at(0.16)}};
}

}  // namespace zarp::native_island
