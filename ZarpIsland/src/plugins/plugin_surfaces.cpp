#include "plugins/plugin_surfaces.h"

#include <QDateTime>

#include <array>
#include <cmath>

#include "records/object_record.h"
#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"

namespace zarp::native_island {

namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::read_with;

constexpr std::array<Member<PluginSurfaceAction>, 2> kActionMembers{{
    {"command", Presence::required, read_field<&PluginSurfaceAction::command>},
    {"label", Presence::required, read_field<&PluginSurfaceAction::label>},
}};
Result<PluginSurfaceAction> read_action(const Json& v) { return read_object(v, "PluginSurfaceAction", kActionMembers); }

constexpr std::array<Member<PluginProjection>, 5> kPluginProjectionMembers{{
    {"surface", Presence::required, read_field<&PluginProjection::surface>},
    {"title", Presence::required, read_field<&PluginProjection::title>},
    {"text", Presence::required, read_field<&PluginProjection::text>},
    {"deadline", Presence::optional, read_field<&PluginProjection::deadline>},
    {"actions", Presence::required,
     read_with<&PluginProjection::actions, records::read_list<PluginSurfaceAction, read_action>>},
}};
Result<PluginProjection> read_plugin_projection(const Json& v) {
  return read_object(v, "PluginProjection", kPluginProjectionMembers);
}

constexpr std::array<Member<PluginSurfaceCard>, 5> kCardMembers{{
    {"id", Presence::required, read_field<&PluginSurfaceCard::id>},
    {"instance", Presence::required, read_field<&PluginSurfaceCard::instance>},
    {"workspaceEpoch", Presence::required, read_field<&PluginSurfaceCard::workspaceEpoch>},
    {"revision", Presence::required, read_field<&PluginSurfaceCard::revision>},
    {"projection", Presence::required, read_with<&PluginSurfaceCard::projection, read_plugin_projection>},
}};
Result<PluginSurfaceCard> read_card(const Json& v) { return read_object(v, "PluginSurfaceCard", kCardMembers); }

std::string card_key(const PluginSurfaceCard& card) { return card.id + ":" + card.projection.surface; }

}  // namespace

Result<std::vector<PluginSurfaceCard>> decode_plugin_cards(std::string_view text) {
  const Json parsed = ZARP_TRY(parse_json(text));
  return records::read_list<PluginSurfaceCard, read_card>(parsed);
}

std::string plugin_surface_command_json(const PluginSurfaceCard& card, const std::string& command) {
  return dump_json(Json{{"id", card.id},
                        {"instance", card.instance},
                        {"workspaceEpoch", card.workspaceEpoch},
                        {"revision", card.revision},
                        {"surface", card.projection.surface},
                        {"command", command}});
}

QString plugin_countdown_text(double deadlineMs, double nowMs) {
  const double remaining = std::max(deadlineMs / 1000.0 - nowMs / 1000.0, 0.0);
  const auto s = static_cast<long long>(std::ceil(remaining));
  return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

PluginSurfaceModel& PluginSurfaceModel::shared() {
  static PluginSurfaceModel* model = new PluginSurfaceModel;  // lives as long as the process
  return *model;
}

bool PluginSurfaceModel::apply(std::string_view text, const PluginSurfaceHooks& hooks) {
  auto decoded = decode_plugin_cards(text);
  if (!decoded.ok()) return false;
  cards_ = std::move(decoded).value();
  ++revision_;
  emit cardsChanged();
  if (hooks.refitTray) hooks.refitTray();
  if (hooks.islandTab && hooks.islandTab() == 1 && hooks.forgetIslandContentHeight) hooks.forgetIslandContentHeight();
  if (hooks.islandSizeChanged) hooks.islandSizeChanged();
  return true;
}

int PluginSurfaceModel::countFor(const std::string& surface) const {
  int count = 0;
  for (const auto& card : cards_) count += card.projection.surface == surface ? 1 : 0;
  return count;
}

QVariantList PluginSurfaceModel::cardsFor(const QString& surface) const {
  QVariantList out;
  const std::string wanted = surface.toStdString();
  for (const auto& card : cards_) {
    if (card.projection.surface != wanted) continue;
    QVariantList actions;
    for (const auto& action : card.projection.actions)
      actions.append(QVariantMap{{"command", QString::fromStdString(action.command)},
                                 {"label", QString::fromStdString(action.label)}});
    out.append(QVariantMap{
        {"key", QString::fromStdString(card_key(card))},
        {"id", QString::fromStdString(card.id)},
        {"title", QString::fromStdString(card.projection.title)},
        {"text", QString::fromStdString(card.projection.text)},
        {"hasDeadline", card.projection.deadline.has_value()},
        {"deadline", card.projection.deadline.value_or(0)},
        {"actions", actions},
    });
  }
  return out;
}

QString PluginSurfaceModel::countdown(double deadlineMs) const {
  return plugin_countdown_text(deadlineMs, static_cast<double>(QDateTime::currentMSecsSinceEpoch()));
}

void PluginSurfaceModel::press(const QString& key, const QString& command) {
  const std::string wanted = key.toStdString();
  for (const auto& card : cards_) {
    if (card_key(card) != wanted) continue;
    if (callback_ != nullptr) callback_(plugin_surface_command_json(card, command.toStdString()).c_str());
    return;
  }
}

}  // namespace zarp::native_island
