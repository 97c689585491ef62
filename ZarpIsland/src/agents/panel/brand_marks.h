// The agents' marks: each agent key's family, an original simple mark per
// family drawn from our own path data in a 24-unit box (absolute M, L, C, Z
// only), its colour and how it moves while the agent works; and Claude
// Code's permission modes as the rows' menu offers them.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

#include "agents/agent_session.h"
#include "agents/panel/status_look.h"

namespace zarp::native_island {

enum class AgentBrand { claude, openai, gemini, codebuddy, workbuddy, pi, kimi, generic };

AgentBrand agentBrandForSource(const QString& source);
QString agentBrandName(AgentBrand brand);

// One drawing command of a path in glyph units.
struct GlyphCommand {
  enum class Kind { move, line, curve, close } kind = Kind::close;
  QList<QPointF> points;  // 1 for move and line, 3 for curve, none for close
  bool operator==(const GlyphCommand&) const = default;
};
using GlyphPath = QList<GlyphCommand>;

// Parses absolute path data; a number that does not parse or a command
// short of numbers ends the path there (the built-in data never do).
GlyphPath pathFromSVGData(const QString& data);
// The path again as path data, scaled by `factor` (what the views draw).
QString svgData(const GlyphPath& path, double factor);

struct BrandGlyph {
  GlyphPath path;
  double size = 17;      // points at px 1
  bool stroked = false;  // the generic prompt is a stroke, the others fills
};
// Made once per brand and kept.
const BrandGlyph& brandGlyph(AgentBrand brand);
// The generic prompt without its underscore, for the blink.
const BrandGlyph& genericChevronGlyph();
AgentRgb brandColor(AgentBrand brand, const AgentPalette& palette);

// Gemini's colour layers over its blue fill: each a linear gradient from
// its colour to the same colour faded out at `fadeAt`, between two points
// in glyph units (24 a side).
struct GradientLayer {
  AgentRgb color;
  QPointF from, to;
  double fadeAt = 1;
};
const QList<GradientLayer>& geminiGradientLayers();
// WorkBuddy's highlight over its disc, in glyph units.
const GlyphPath& workBuddyHighlight();

struct BrandMotion {
  double scale = 1;
  double rotation = 0;  // degrees
  bool operator==(const BrandMotion&) const = default;
};
BrandMotion brandMotion(AgentBrand brand, AgentStatus status, bool animated, double time);
// Whether the generic mark shows its underscore at `time`.
bool genericUnderscoreShown(AgentStatus status, bool animated, double time);
// How often a mark and the cursor beside it are drawn again, in
// milliseconds: 40 while they move, 100 for a blinking caret, a minute for
// anything at rest.
int markFrameMs(AgentStatus status, bool animated);
int cursorFrameMs(AgentStatus status, bool animated);

QStringList permissionModeCycle(const AgentSession& session);
QString permissionModeLabel(const QString& mode);
std::optional<QString> permissionModeLockReason(const AgentSession& session);

}  // namespace zarp::native_island
