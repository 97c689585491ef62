// Plugin cards: the list the core pushes (zarp_plugin_surfaces_update), kept
// in one shared model that the tray panel and the island draw from, each the
// cards of its own surface ("tray", "island"; other surfaces stay in the
// list, drawn nowhere). A pressed button goes back to the core with the
// card's identity, epoch and revision.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/island/zarp_island.h"

namespace zarp::native_island {

struct PluginSurfaceAction {
  std::string command;
  std::string label;
  bool operator==(const PluginSurfaceAction&) const = default;
};

struct PluginProjection {
  std::string surface;
  std::string title;
  std::string text;
  std::optional<double> deadline;  // ms since 1970
  std::vector<PluginSurfaceAction> actions;
  bool operator==(const PluginProjection&) const = default;
};

struct PluginSurfaceCard {
  std::string id;
  std::string instance;
  std::uint64_t workspaceEpoch = 0;
  std::uint64_t revision = 0;
  PluginProjection projection;
  bool operator==(const PluginSurfaceCard&) const = default;
};

// The whole list, or a failure: one bad card refuses the update.
Result<std::vector<PluginSurfaceCard>> decode_plugin_cards(std::string_view text);
// The `PluginSurfaceCommand` of a pressed button, compact JSON.
std::string plugin_surface_command_json(const PluginSurfaceCard& card, const std::string& command);
// "%02d:%02d" of the whole seconds left (rounded up, never below 0): 61.2 s
// read 01:02, 100 minutes 100:00.
QString plugin_countdown_text(double deadlineMs, double nowMs);

// Where an applied update goes besides the model: the tray panel's refit and
// the island's layout (each left empty while that surface is not installed).
struct PluginSurfaceHooks {
  std::function<void()> refitTray;
  // The island's tab, a way to forget its measured content height and its
  // layout hook.
  std::function<int()> islandTab;
  std::function<void()> forgetIslandContentHeight;
  std::function<void()> islandSizeChanged;
};

class PluginSurfaceModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(int revision READ revision NOTIFY cardsChanged)

 public:
  static PluginSurfaceModel& shared();

  const std::vector<PluginSurfaceCard>& cards() const { return cards_; }
  int revision() const { return revision_; }
  // False (and nothing changes) for a text that is not a card list.
  bool apply(std::string_view text, const PluginSurfaceHooks& hooks);
  int countFor(const std::string& surface) const;

  void setCallback(ZarpHostCallback callback) { callback_ = callback; }
  // The cards of one surface for the views: key, id, title, text,
  // hasDeadline, deadline, actions [{command, label}].
  Q_INVOKABLE QVariantList cardsFor(const QString& surface) const;
  Q_INVOKABLE QString countdown(double deadlineMs) const;
  // A card's button, by the card's key ("id:surface").
  Q_INVOKABLE void press(const QString& key, const QString& command);

 signals:
  void cardsChanged();

 private:
  std::vector<PluginSurfaceCard> cards_;
  int revision_ = 0;
  ZarpHostCallback callback_ = nullptr;
};

}  // namespace zarp::native_island
