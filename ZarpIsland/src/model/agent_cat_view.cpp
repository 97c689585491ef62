// The agents' cat as the views draw it: mood from the watched sessions,
// the frame of the moment, and the lower eighths in the "ready" colour.
#include "model/island_model.h"
#include "shared/agent_cat_colors.h"

namespace zarp::native_island {

void IslandModel::setAgentSessions(std::vector<CatSession> sessions) {
  agentSessions_ = std::move(sessions);
  notify();
}

QVariantMap IslandModel::agentCat(double seconds) const {
  const bool animated = pref_.flag("pixelAnim") && !reduceMotion();
  const AgentCatMood mood = agent_cat_mood(agentSessions_, now());
  const AgentCatFrame frame = agent_cat_frame(mood, animated, seconds);
  const int ready = ready_eighths(agentSessions_);
  const QColor calm = agent_cat_mood_color(AgentCatMood::Calm, colors_);
  const int split = kCatRows - ready;
  return {{"rows", mask_rows(frame.rows, split, false)},
          {"readyRows", mask_rows(frame.rows, split, true)},
          {"dx", frame.dx},
          {"dy", frame.dy},
          {"color", ready > 0 && mood == AgentCatMood::Done ? calm : agent_cat_mood_color(mood, colors_)},
          {"readyColor", QColor(colors_.green.r, colors_.green.g, colors_.green.b)},
          {"label", agent_cat_label(mood, english_)},
          {"animated", animated},
          {"calm", mood == AgentCatMood::Calm},
          {"mood", QString::fromLatin1(agent_cat_mood_name(mood))}};
}

}  // namespace zarp::native_island
