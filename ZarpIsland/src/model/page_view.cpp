// What the frame around the tab pages reads of the model: the page's
// paddings, the message line and the map page's text sizes.
#include "model/island_model.h"
#include "shared/page_frame.h"

namespace zarp::native_island {

QVariantMap IslandModel::pageFrame(int tab) const {
  const auto frame = page_frame(tab);
  return {{"kind", page_kind_name(frame.kind)},
          {"inset", frame.inset},
          {"top", frame.top},
          {"bottom", frame.bottom},
          {"scrolls", frame.scrolls}};
}

void IslandModel::setMessageAction(std::function<void()> action) {
  messageAction_ = std::move(action);
  notify();
}

void IslandModel::runMessageAction() {
  if (messageAction_) messageAction_();
}

std::vector<const IslandNote*> IslandModel::journalEntries() const { return journal_entries(snapshot_.notes, filter_); }

QColor IslandModel::messageColor() const {
  const QColor settled = messageFailure_ ? failureColor() : phaseColor();
  return message_look(pending_.has_value(), messageHasAction(), settled).color;
}

double IslandModel::mapTextSize() const { return map_text_size(fontPt()); }
double IslandModel::mapTitleSize() const { return map_title_size(fontPt()); }
QColor IslandModel::mapMuted() const { return map_muted_color(light()); }

}  // namespace zarp::native_island
