// The agents' cat as the views draw it: mood from the watched sessions,
// the frame of the moment, and the lower eighths in the "ready" colour.
#include "model/island_model.h"

namespace zarp::native_island {

namespace {

// Until the agents hub brings its status colours, the moods use the
// island palette's.
QColor mood_color(AgentCatMood mood, const IslandColors& colors, QColor calm) {
  auto rgb = [](const Rgb& c) { return QColor(c.r, c.g, c.b); };
  switch (mood) {
    case AgentCatMood::Calm: return calm;
    case AgentCatMood::Working: return rgb(colors.blue);
    case AgentCatMood::Compacting: return rgb(colors.purple);
    case AgentCatMood::Waiting: return rgb(colors.orange);
    case AgentCatMood::Done: return rgb(colors.green);
    case AgentCatMood::Failed:
    case AgentCatMood::FailedQuiet: return rgb(colors.red);
  }
  return calm;
}

}  // namespace

void IslandModel::setAgentSessions(std::vector<CatSession> sessions) {
  agentSessions_ = std::move(sessions);
  notify();
}

QVariantMap IslandModel::agentCat(double seconds) const {
  const bool animated = pref_.flag("pixelAnim") && !reduceMotion();
  const AgentCatMood mood = agent_cat_mood(agentSessions_, now());
  const AgentCatFrame frame = agent_cat_frame(mood, animated, seconds);
  const int ready = ready_eighths(agentSessions_);
  const QColor calm = colors_.fg ? QColor(colors_.fg->r, colors_.fg->g, colors_.fg->b) : QColor("#E6E6E6");
  const int split = kCatRows - ready;
  return {{"rows", mask_rows(frame.rows, split, false)},
          {"readyRows", mask_rows(frame.rows, split, true)},
          {"dx", frame.dx},
          {"dy", frame.dy},
          {"color", ready > 0 && mood == AgentCatMood::Done ? calm : mood_color(mood, colors_, calm)},
          {"readyColor", QColor(colors_.green.r, colors_.green.g, colors_.green.b)},
          {"label", agent_cat_label(mood, english_)},
          {"animated", animated},
          {"calm", mood == AgentCatMood::Calm}};
}

}  // namespace zarp::native_island
