/*
 * Turns a plugin's params into a checked Projection, writes projections as JSON, and reads the
 * message of a pressed card button. Both readers go through member tables and read_strict_record,
 * which settles the shape. validate_projection then applies the manifest and the length limits,
 * while read_surface_command leaves the values for its caller to judge. The session view and the
 * card list order their members differently but share the writers for actions and deadlines.
 * Nothing here keeps state between calls.
 */
#include "zarp/plugin_webview/projection.h"

#include <algorithm>
#include <set>

#include "zarp/base/json_read.h"
#include "zarp/base/json_repeats.h"
#include "zarp/base/record_members.h"
#include "zarp/plugin_webview/strict_record.h"

namespace zarp::plugin_webview {
namespace {

using records::Member;
using records::Presence;
using records::put_json_string;
using records::read_field;
using records::read_with;

constexpr std::array<Member<ProjectionAction>, 2> kActionMembers{{
    {"command", Presence::required, read_field<&ProjectionAction::command>},
    {"label", Presence::required, read_field<&ProjectionAction::label>},
}};

Result<ProjectionAction> read_action(const Json& v) {
  return read_strict_record(v, "ProjectionAction", kActionMembers);
}
Result<std::vector<ProjectionAction>> read_actions(const Json& v) {
  return records::read_list<ProjectionAction, read_action>(v);
}

// Row order is part of the format: a projection may also come as an array read by position, so a
// row added in the middle would shift the later ones.
constexpr std::array<Member<Projection>, 5> kProjectionMembers{{
    {"surface", Presence::required, read_field<&Projection::surface>},
    {"title", Presence::required, read_field<&Projection::title>},
    {"text", Presence::required, read_field<&Projection::text>},
    {"deadline", Presence::optional, read_field<&Projection::deadline>},
    {"actions", Presence::optional, read_with<&Projection::actions, read_actions>},
}};

constexpr std::array<Member<PluginSurfaceCommand>, 6> kCommandMembers{{
    {"id", Presence::required, read_field<&PluginSurfaceCommand::id>},
    {"instance", Presence::required, read_field<&PluginSurfaceCommand::instance>},
    {"workspaceEpoch", Presence::required, read_field<&PluginSurfaceCommand::workspace_epoch>},
    {"revision", Presence::required, read_field<&PluginSurfaceCommand::revision>},
    {"surface", Presence::required, read_field<&PluginSurfaceCommand::surface>},
    {"command", Presence::required, read_field<&PluginSurfaceCommand::command>},
}};

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A contribution on the projection's surface ("desktop" is the page's) that
// offers every action's command.
bool contributed(const Projection& p, const std::vector<Contribution>& contributions) {
  const std::string_view surface = p.surface == "desktop" ? std::string_view("page") : std::string_view(p.surface);
  for (const Contribution& c : contributions) {
    if (c.surface != surface) continue;
    // One contribution must offer all the commands; two do not add up. With actions "a" and "b",
    // contributions offering {"a"} and {"b"} are refused. Without actions, a contribution on the
    // right surface is enough.
    if (std::all_of(p.actions.begin(), p.actions.end(),
                    [&](const ProjectionAction& a) { return contains(c.commands, a.command); }))
      return true;
  }
  return false;
}

Failure invalid() { return fail(std::string(errors::kInvalidProjection)); }

// "command" sorts before "label", so this one order also suits the card list, which needs names in
// byte order.
void put_actions(std::string& out, const std::vector<ProjectionAction>& actions) {
  out += '[';
  for (std::size_t a = 0; a < actions.size(); ++a) {
    if (a > 0) out += ',';
    out += "{\"command\":";
    put_json_string(out, actions[a].command);
    out += ",\"label\":";
    put_json_string(out, actions[a].label);
    out += '}';
  }
  out += ']';
}

void put_deadline(std::string& out, const std::optional<std::uint64_t>& deadline) {
  out += deadline ? std::to_string(*deadline) : "null";
}

}  // namespace

// Also serves as the test for a known surface: validate_projection refuses a name that gives an
// empty result.
std::string_view surface_permission(std::string_view surface) {
  if (surface == "island") return "ui.island";
  if (surface == "tray") return "ui.tray";
  if (surface == "desktop") return "ui.desktop";
  return {};
}

Result<Projection> validate_projection(const Json& params, const Manifest& manifest) {
  auto read = read_strict_record(params, "Projection", kProjectionMembers);
  if (!read.ok()) return invalid();
  Projection p = std::move(read).value();
  if (surface_permission(p.surface).empty()) return invalid();
  // A manifest without contributions skips this check; one with an empty list refuses every
  // projection.
  if (manifest.contributions && !contributed(p, *manifest.contributions)) return invalid();
  if (p.actions.size() > 4) return invalid();
  // Holds views into the strings of p.actions, so the actions must not change while it is in use.
  std::set<std::string_view> commands;
  for (const ProjectionAction& a : p.actions) {
    // size() counts bytes, so a label outside ASCII reaches 80 with fewer characters.
    if (a.label.empty() || a.label.size() > 80 || !contains(manifest.commands, a.command)) return invalid();
    commands.insert(a.command);
  }
  // A repeated command shrinks the set: "a", "a" gives one entry for two actions.
  if (commands.size() != p.actions.size()) return invalid();
  if (p.title.size() > 160 || p.text.size() > 2000 || (p.deadline && *p.deadline > kMaxDeadline)) return invalid();
  return p;
}

void write_projection(std::string& out, const Projection& p) {
  out += "{\"surface\":";
  put_json_string(out, p.surface);
  out += ",\"title\":";
  put_json_string(out, p.title);
  out += ",\"text\":";
  put_json_string(out, p.text);
  out += ",\"deadline\":";
  put_deadline(out, p.deadline);
  out += ",\"actions\":";
  put_actions(out, p.actions);
  out += '}';
}

std::string write_surface_cards(const std::vector<SurfaceCard>& cards) {
  std::string out = "[";
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const SurfaceCard& card = cards[i];
    // Each card must point at a projection that lives until this call returns; the default null
    // has to be replaced first.
    const Projection& p = *card.projection;
    if (i > 0) out += ',';
    out += "{\"id\":";
    put_json_string(out, card.id);
    out += ",\"instance\":";
    put_json_string(out, card.instance);
    // The byte order is kept by hand here, "text" before "title" because 'e' sorts before 'i'; a
    // new member must go in at its sorted place.
    out += ",\"projection\":{\"actions\":";
    put_actions(out, p.actions);
    out += ",\"deadline\":";
    put_deadline(out, p.deadline);
    out += ",\"surface\":";
    put_json_string(out, p.surface);
    out += ",\"text\":";
    put_json_string(out, p.text);
    out += ",\"title\":";
    put_json_string(out, p.title);
    out += "},\"revision\":" + std::to_string(card.revision);
    out += ",\"workspaceEpoch\":" + std::to_string(card.workspace_epoch) + "}";
  }
  out += ']';
  return out;
}

Result<PluginSurfaceCommand> read_surface_command(std::string_view text) {
  // Checked before parsing, so an oversized message costs no parsing work.
  if (text.size() > kMaxSurfaceCommandBytes) return fail("card action text too long");
  JsonRepeats repeats;
  Json value = ZARP_TRY(parse_json(text, repeats));
  // Must be open during the strict read for a member given twice to be refused, and is declared
  // after repeats so that it ends first.
  JsonRepeatsScope scope(repeats);
  return read_strict_record(value, "PluginSurfaceCommand", kCommandMembers);
}

}  // namespace zarp::plugin_webview
