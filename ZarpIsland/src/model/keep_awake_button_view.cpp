/*
 * Turns the state of the keep-awake service and the island model into what the header button
 * draws. The view keeps no copy of either: its getters work out their answers on every read, and a
 * change in the model or the service is passed on as the one signal that all properties share.
 * Both are held by reference, so they must outlive the view.
 */
#include "model/keep_awake_button_view.h"

#include "model/island_model.h"
#include "panels/keep_awake/keep_awake_button.h"
#include "panels/keep_awake/keep_awake_service.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {
constexpr int kCoffeeTab = 5;
}

KeepAwakeButtonView::KeepAwakeButtonView(IslandModel& model, KeepAwakeService& service, QObject* parent)
    : QObject(parent), model_(model), service_(service) {
  connect(&service_, &KeepAwakeService::changed, this, &KeepAwakeButtonView::changed);
  connect(&model_, &IslandModel::changed, this, &KeepAwakeButtonView::changed);
}

// Button and tab 5 exclude each other: the button appears exactly while that tab is missing from
// the visible tabs.
bool KeepAwakeButtonView::shown() const { return !model_.isTabVisible(kCoffeeTab); }

QString KeepAwakeButtonView::symbol() const {
  return keepAwakeCup(service_.keepingAwake(), coffeeEnd(service_.coffee())).filled ? "cup.and.saucer.fill"
                                                                                    : "cup.and.saucer";
}

QColor KeepAwakeButtonView::tint() const {
  switch (keepAwakeCup(service_.keepingAwake(), coffeeEnd(service_.coffee())).tint) {
    case KeepAwakeCup::Tint::orange: return model_.orange();
    case KeepAwakeCup::Tint::foreground: {
      QColor c = model_.foreground();
      // The alpha is set on a local copy, so the model's own foreground keeps its opacity.
      c.setAlphaF(0.7f);
      return c;
    }
    case KeepAwakeCup::Tint::gray: break;
  }
  return QColor("gray");
}

QString KeepAwakeButtonView::statusLine() const {
  return keepAwakeStatusLine(service_.status(), model_.pref().flag("agentKeepAwake"), model_.english());
}

QString KeepAwakeButtonView::label() const { return pick(model_.english(), "Keep awake", "保持唤醒"); }

}  // namespace zarp::native_island
