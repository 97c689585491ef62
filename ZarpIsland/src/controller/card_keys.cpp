// The keys of a card that the island shows by itself (a request, a
// finished turn) while another window has the keyboard: Control-Y and
// Control-N for the oldest request (Control-Return for a question), Return
// for the done card. Each is grabbed on the root window only while such a
// card is up and the island's window is not the active one, and released
// the moment that ends; no other key is taken, so typing still goes to the
// terminal in front.
#include <QQuickView>

#include "controller/hot_key_x11.h"
#include "controller/island_controller.h"
#include "model/agents_view.h"

namespace zarp::native_island {

namespace {

// The macOS key codes and Carbon modifier bits that X11HotKey maps.
constexpr int kKeyY = 16, kKeyN = 45, kKeyReturn = 36;
constexpr int kCarbonControl = 0x1000;

struct CardKey {
  int id;
  int keyCode;
  int carbonModifiers;
  int qtKey;
  int qtModifiers;
  const char* text;
};

constexpr CardKey kAllowKey{101, kKeyY, kCarbonControl, Qt::Key_Y, Qt::ControlModifier, "y"};
constexpr CardKey kDenyKey{102, kKeyN, kCarbonControl, Qt::Key_N, Qt::ControlModifier, "n"};
constexpr CardKey kQuestionSendKey{103, kKeyReturn, kCarbonControl, Qt::Key_Return, Qt::ControlModifier, ""};
constexpr CardKey kDoneKey{104, kKeyReturn, 0, Qt::Key_Return, 0, ""};
constexpr CardKey kCardKeys[] = {kAllowKey, kDenyKey, kQuestionSendKey, kDoneKey};

}  // namespace

void IslandController::setUpCardKeys() {
  if (!X11HotKey::available()) return;
  // Handled on the next turn of the loop, outside the X event dispatch,
  // as the island's own key handling would take the same key.
  cardKeys_ = std::make_unique<X11HotKey>([this](int id) {
    for (const CardKey& key : kCardKeys) {
      if (key.id != id) continue;
      QMetaObject::invokeMethod(
          this,
          [this, key] {
            // The key reached no window of the island, so nothing there
            // is being typed into.
            if (wantedCardKeys().count(key.id) &&
                !agentsView_->handleRequestKey(key.qtKey, key.qtModifiers, QString::fromLatin1(key.text), false))
              agentsView_->handleDoneKey(key.qtKey, key.qtModifiers, false);
            refreshCardKeys();
          },
          Qt::QueuedConnection);
    }
  });
  connect(model_.get(), &IslandModel::changed, this, [this] { refreshCardKeys(); });
  connect(agentsView_.get(), &AgentsView::changed, this, [this] { refreshCardKeys(); });
  connect(view_, &QWindow::activeChanged, this, [this] { refreshCardKeys(); });
}

std::set<int> IslandController::wantedCardKeys() const {
  std::set<int> wanted;
  // With the keyboard on the island its own key handling answers them.
  if (!agentsView_ || view_->isActive()) return wanted;
  if (!model_->isOpen() || !model_->pref().flag("enabled") || model_->tab() != kAgentsTab) return wanted;
  const std::vector<AgentPendingRequest> requests = agents_->sortedRequests();
  if (!requests.empty()) {
    wanted.insert({kAllowKey.id, kDenyKey.id});
    if (requestKind(requests.front().tool) == AgentRequestKind::question) wanted.insert(kQuestionSendKey.id);
    return wanted;
  }
  const QVariantMap& panel = agentsView_->panel();
  if (panel.value("layout").toString() == "attention" && panel.contains("done")) wanted.insert(kDoneKey.id);
  return wanted;
}

void IslandController::refreshCardKeys() {
  if (!cardKeys_) return;
  const std::set<int> wanted = wantedCardKeys();
  if (wanted == cardKeysHeld_) return;
  for (const CardKey& key : kCardKeys) {
    const bool want = wanted.count(key.id) != 0, held = cardKeysHeld_.count(key.id) != 0;
    if (want && !held) {
      // A key another client holds stays with it (tried again on the
      // next change).
      if (cardKeys_->grab(key.id, key.keyCode, key.carbonModifiers)) cardKeysHeld_.insert(key.id);
    } else if (!want && held) {
      cardKeys_->release(key.id);
      cardKeysHeld_.erase(key.id);
    }
  }
}

}  // namespace zarp::native_island
