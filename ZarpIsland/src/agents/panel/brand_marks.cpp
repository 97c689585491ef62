/*
 * Turns an agent's source key into a brand and gives that brand its glyph, colour and motion, and
 * works out which permission modes a session's menu may offer. Path strings are parsed once by
 * pathFromSVGData into command lists kept in statics, and svgData writes such a list out again at
 * a chosen scale. Motion and redraw intervals depend on the same busy test, so whatever moves also
 * gets the short interval. The permission functions stand apart from the drawing:
 * permissionModeLockReason consults permissionModeCycle before it lets a session be switched.
 */
#include "agents/panel/brand_marks.h"

#include <QtMath>

#include <map>

#include "agents/sessions/session_rules.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

// Our own marks, each in a 24-unit box.
constexpr char kClaudeData[] =
    "M12 0.5 L13.09 7.94 L17.75 2.04 L14.97 9.03 L21.96 6.25 L16.06 10.91 L23.5 12 L16.06 13.09 L21.96 17.75 "
    "L14.97 14.97 L17.75 21.96 L13.09 16.06 L12 23.5 L10.91 16.06 L6.25 21.96 L9.03 14.97 L2.04 17.75 L7.94 13.09 "
    "L0.5 12 L7.94 10.91 L2.04 6.25 L9.03 9.03 L6.25 2.04 C8.1 4.4 10.2 5.5 12 0.5 Z";
// Six closed petals, one every 60 degrees around (12, 12), each starting 1.6 units from that
// centre.
constexpr char kOpenaiData[] =
    "M13.6 12 C15.6 15.2 22 15.2 23 12 C22 8.8 15.6 8.8 13.6 12 Z M12.8 13.39 C11.03 16.72 14.23 22.26 17.5 21.53 "
    "C19.77 19.06 16.57 13.52 12.8 13.39 Z M11.2 13.39 C7.43 13.52 4.23 19.06 6.5 21.53 C9.77 22.26 12.97 16.72 "
    "11.2 13.39 Z M10.4 12 C8.4 8.8 2 8.8 1 12 C2 15.2 8.4 15.2 10.4 12 Z M11.2 10.61 C12.97 7.28 9.77 1.74 6.5 "
    "2.47 C4.23 4.94 7.43 10.48 11.2 10.61 Z M12.8 10.61 C16.57 10.48 19.77 4.94 17.5 2.47 C14.23 1.74 11.03 7.28 "
    "12.8 10.61 Z";
constexpr char kGeminiData[] =
    "M12 1 C12.6 7.4 16.6 11.4 23 12 C16.6 12.6 12.6 16.6 12 23 C11.4 16.6 7.4 12.6 1 12 C7.4 11.4 11.4 7.4 12 1 Z";
// A rounded head with two eyes cut out (drawn even-odd).
constexpr char kCodebuddyData[] =
    "M6 3 L18 3 C21.3 3 24 5.7 24 9 L24 17 C24 20.3 21.3 23 18 23 L6 23 C2.7 23 1.2 20.3 1.2 17 L1.2 9 C1.2 5.7 "
    "2.7 3 6 3 Z M7 10 L10 10 L10 15 L7 15 Z M15 10 L18 10 L18 15 L15 15 Z";
// Squares of 5.5 units: a frame with a hole, and a square apart (even-odd).
constexpr char kPiData[] =
    "M1 1 L17.5 1 L17.5 17.5 L6.5 17.5 L6.5 23 L1 23 Z M6.5 6.5 L12 6.5 L12 12 L6.5 12 Z "
    "M17.5 17.5 L23 17.5 L23 23 L17.5 23 Z";
// A dot at the top right and a bold angle below it.
constexpr char kKimiData[] =
    "M21.85 0 C23.6 0 23.8 3.84 21.85 3.84 C19.9 3.84 20.1 0 21.85 0 Z M3 4 L8 4 L8 10.5 L14.5 4 L20.5 4 L12.3 "
    "12 L20.5 20 L14.5 20 L8 13.5 L8 20 L3 20 Z";
// Two open subpaths without Z, because this mark is stroked: the chevron first, then the
// underscore.
constexpr char kGenericData[] = "M3.771 2.914 L8.571 7.714 L3.771 12.514 M14.914 12.514 L22.8 12.514";
// Must stay identical to the first subpath of kGenericData, or the chevron would shift whenever
// the underscore blinks off.
constexpr char kGenericChevronData[] = "M3.771 2.914 L8.571 7.714 L3.771 12.514";
// The WorkBuddy mark is drawn by its own view; elsewhere it is this disc.
constexpr char kCircleData[] =
    "M12 0 C18.63 0 24 5.37 24 12 C24 18.63 18.63 24 12 24 C5.37 24 0 18.63 0 12 C0 5.37 5.37 0 12 0 Z";

// Six significant digits without trailing zeros: 6.0 becomes "6" and 10.123456 becomes "10.1235".
QString fmt(double v) { return QString::number(v, 'g', 6); }

// The one test shared by motion, blink and redraw intervals; testing the status differently in one
// of them could leave a moving mark on the one-minute interval.
bool busy(AgentStatus status) { return agentStatusIsWorking(status); }

QString brand_tr(const char* en, const char* zh) { return QString::fromStdString(localized({en, zh})); }

}  // namespace

// Keys match exactly, case included. Several sources have no family of their own, so "cursor" or
// an unknown key gets the generic prompt mark.
AgentBrand agentBrandForSource(const QString& source) {
  static const std::map<QString, AgentBrand> brands{
      {"claude", AgentBrand::claude},       {"codex", AgentBrand::openai},        {"gemini", AgentBrand::gemini},
      {"codebuddy", AgentBrand::codebuddy}, {"workbuddy", AgentBrand::workbuddy}, {"pi", AgentBrand::pi},
      {"kimi", AgentBrand::kimi},
  };
  auto found = brands.find(source);
  return found == brands.end() ? AgentBrand::generic : found->second;
}

// The array is indexed by the enum's value, so its order must follow the declaration of
// AgentBrand; a new brand needs an entry at the same position here and in brandGlyph.
QString agentBrandName(AgentBrand brand) {
  static const char* const names[] = {"claude", "openai", "gemini", "codebuddy", "workbuddy", "pi", "kimi", "generic"};
  return names[static_cast<int>(brand)];
}

// Works in two passes: letters are set apart by blanks so that "9.6C4.9" splits into three tokens,
// then each command letter takes its fixed count of numbers. Only blanks separate numbers, so
// commas and exponents such as "1e3" do not parse.
GlyphPath pathFromSVGData(const QString& data) {
  QString spaced;
  for (QChar c : data) {
    if (c.isLetter()) spaced += QString(' ') + c + ' ';
    else spaced += c;
  }
  const QStringList tokens = spaced.split(' ', Qt::SkipEmptyParts);
  GlyphPath path;
  qsizetype i = 0;
  auto numbers = [&](int count, QList<QPointF>& points) {
    if (i + count >= tokens.size() + 1) return false;
    for (int k = 0; k < count; k += 2) {
      bool okX = false, okY = false;
      const double x = tokens.value(i + 1 + k).toDouble(&okX), y = tokens.value(i + 2 + k).toDouble(&okY);
      if (!okX || !okY) return false;
      points.append(QPointF(x, y));
    }
    return true;
  };
  while (i < tokens.size()) {
    const QString& token = tokens[i];
    GlyphCommand command;
    int count = 0;
    if (token == "M") command.kind = GlyphCommand::Kind::move, count = 2;
    else if (token == "L") command.kind = GlyphCommand::Kind::line, count = 2;
    else if (token == "C") command.kind = GlyphCommand::Kind::curve, count = 6;
    // Any token other than M, L or C lands here and closes the path, a stray number included. The
    // letter must therefore be repeated for every segment: "L 1 2 3 4" gives one line and two
    // closes.
    if (count == 0) {
      path.append({GlyphCommand::Kind::close, {}});
      ++i;
      continue;
    }
    // The incomplete command is dropped, while the commands before it stay in the path.
    if (!numbers(count, command.points)) break;
    path.append(command);
    // Steps over the letter and its numbers: a curve at token 3 puts the next command at token 10.
    i += 1 + count;
  }
  return path;
}

// Each letter and number becomes a part of its own, joined by single blanks, so pathFromSVGData
// can read the result back. With factor 0.5, a move to (12, 1) becomes "M 6 0.5".
QString svgData(const GlyphPath& path, double factor) {
  QStringList parts;
  for (const GlyphCommand& command : path) {
    switch (command.kind) {
      case GlyphCommand::Kind::move: parts.append("M"); break;
      case GlyphCommand::Kind::line: parts.append("L"); break;
      case GlyphCommand::Kind::curve: parts.append("C"); break;
      case GlyphCommand::Kind::close: parts.append("Z"); break;
    }
    for (const QPointF& p : command.points) parts << fmt(p.x() * factor) << fmt(p.y() * factor);
  }
  return parts.join(' ');
}

// Rows follow the order of AgentBrand, with the plain disc standing in WorkBuddy's place. The
// table is built at the first call and lives until the program ends, so the reference may be kept.
const BrandGlyph& brandGlyph(AgentBrand brand) {
  static const BrandGlyph glyphs[] = {
      {pathFromSVGData(kClaudeData), 17, false}, {pathFromSVGData(kOpenaiData), 15, false},
      {pathFromSVGData(kGeminiData), 13, false}, {pathFromSVGData(kCodebuddyData), 17, false},
      {pathFromSVGData(kCircleData), 17, false}, {pathFromSVGData(kPiData), 16, false},
      {pathFromSVGData(kKimiData), 17, false},   {pathFromSVGData(kGenericData), 14, true},
  };
  return glyphs[static_cast<int>(brand)];
}

// Same size and stroke as the generic row in brandGlyph, so the two can be swapped during the
// blink without a change of scale.
const BrandGlyph& genericChevronGlyph() {
  static const BrandGlyph glyph{pathFromSVGData(kGenericChevronData), 14, true};
  return glyph;
}

AgentRgb brandColor(AgentBrand brand, const AgentPalette& palette) {
  switch (brand) {
    case AgentBrand::claude: return 0xD97757;
    case AgentBrand::gemini: return 0x3186FF;
    case AgentBrand::codebuddy: return 0x6C4DFF;
    case AgentBrand::workbuddy: return 0x0EC8A9;
    // The brands without a case take the palette's foreground, or white when the palette sets
    // none.
    default: return palette.fg.value_or(0xFFFFFF);
  }
}

// A pure function of `time`, with no state between frames. An idle or unanimated mark gets the
// default motion, scale 1 and no rotation.
BrandMotion brandMotion(AgentBrand brand, AgentStatus status, bool animated, double time) {
  if (!animated || !busy(status)) return {};
  // Halving the time makes every motion below run at half speed while compacting.
  const double t = status == AgentStatus::compacting ? time / 2 : time;
  switch (brand) {
    // A smooth pulse between 1 and 0.86 with period 1.44: t = 0 gives 1, t = 0.72 gives 0.86, and
    // t = 1.44 is back at 1.
    case AgentBrand::claude: return {1 - 0.14 * (0.5 - 0.5 * std::cos(2 * M_PI * t / 1.44)), 0};
    // A full turn takes 3 units of t; fmod keeps the angle below 360, so t = 3.5 gives 60 rather
    // than 420.
    case AgentBrand::openai: return {1, std::fmod(120 * t, 360)};
    case AgentBrand::gemini: return {1, std::fmod(100 * t / 3, 360)};
    default: return {};
  }
}

// On for half a unit of time, then off for half: 0.3 shows it, 0.7 hides it, 1.2 shows it again.
// At rest it is shown steadily, so the mark never stops with its underscore missing.
bool genericUnderscoreShown(AgentStatus status, bool animated, double time) {
  if (!animated || !busy(status)) return true;
  return static_cast<long long>(std::floor(2 * time)) % 2 == 0;
}

// The last layer fades out at 0.46 of the way between its points, at about (9.94, 12.81), while
// the other two reach their end point.
const QList<GradientLayer>& geminiGradientLayers() {
  static const QList<GradientLayer> layers{
      {0x08B962, {7, 15.5}, {11, 12}, 1.0},
      {0xF94543, {8, 5.5}, {11.5, 11}, 1.0},
      {0xFABC12, {3.5, 13.5}, {17.5, 12}, 0.46},
  };
  return layers;
}

const GlyphPath& workBuddyHighlight() {
  // A soft crescent along the disc's upper left edge.
  static const GlyphPath path = pathFromSVGData(
      "M4.2 9.6C4.9 6.2 7.6 3.6 11.1 2.9C12.4 2.6 13.7 2.7 14.9 3C11.4 3.4 8.4 5.5 6.9 8.7C6.4 9.8 6.1 11 6 12.2"
      "C5.9 13.2 4 13 4 11.9C4 11.1 4.1 10.3 4.2 9.6Z");
  return path;
}

// The brand is not considered, so a busy mark without motion of its own is redrawn at the short
// interval too.
int markFrameMs(AgentStatus status, bool animated) { return animated && busy(status) ? 40 : 60000; }

// The animated test comes first, so with animation off even a status that would blink stays at the
// one-minute interval.
int cursorFrameMs(AgentStatus status, bool animated) {
  if (!animated) return 60000;
  if (busy(status)) return 40;
  const bool blinks = status == AgentStatus::ready || status == AgentStatus::waiting || status == AgentStatus::question;
  return blinks ? 100 : 60000;
}

// The first three modes are always listed; the other two only when the session's cycle includes
// them or the session is in one now. A session in "auto" with no known cycle gives default,
// acceptEdits, plan, auto.
QStringList permissionModeCycle(const AgentSession& session) {
  QStringList cycle{"default", "acceptEdits", "plan"};
  for (const char* mode : {"bypassPermissions", "auto"}) {
    const bool seen = (session.cycleModes && session.cycleModes->contains(mode)) || session.permissionMode == mode;
    if (seen) cycle.append(mode);
  }
  return cycle;
}

// An unknown mode is shown under its raw name instead of being hidden.
QString permissionModeLabel(const QString& mode) {
  if (mode == "default") return brand_tr("Default (ask each time)", "默认（逐项询问）");
  if (mode == "acceptEdits") return brand_tr("Accept edits", "自动接受编辑");
  if (mode == "plan") return brand_tr("Plan mode", "计划模式");
  if (mode == "bypassPermissions") return brand_tr("Bypass permissions", "Bypass（跳过所有授权）");
  if (mode == "auto") return "Auto";
  if (mode == "dontAsk") return brand_tr("Don't ask", "不询问");
  return mode;
}

// Returns the first reason that applies, or nullopt when the mode can be switched. The order
// matters: the test for an unknown mode must precede the cycle test, which dereferences
// permissionMode.
std::optional<QString> permissionModeLockReason(const AgentSession& session) {
  if (session.host) return brand_tr("Switch remote sessions on that machine", "远程会话请在那台机器上切换");
  if (session.isOwnAssistantSession())
    return brand_tr("The Zarp Assistant has no permission modes", "Zarp 助手不需要切换权限模式");
  if (session.bundle == kClaudeDesktopBundleId && session.terminal.isEmpty())
    return brand_tr("Switch it in Claude Desktop", "请在 Claude 桌面版里切换");
  if (session.source != "claude")
    return brand_tr("Only Claude Code in a terminal can be switched from the island",
                    "只有终端里的 Claude Code 能从岛上切换");
  if (!session.permissionMode)
    return brand_tr("The current mode isn't known yet; try after its next activity",
                    "还不知道当前模式，它下次活动后再试");
  // permissionModeCycle adds bypassPermissions and auto when they are current, so this stops only
  // modes outside those five, such as "dontAsk".
  if (!permissionModeCycle(session).contains(*session.permissionMode))
    return brand_tr("The current mode isn't in the Shift+Tab cycle", "当前模式不在 Shift+Tab 的循环里");
  if (session.terminal == "iTerm.app" || session.terminal == "tmux") return std::nullopt;
  return brand_tr("This terminal can't be switched from the island; press Shift+Tab there",
                  "这个终端不支持从岛上切换，请在终端里按 Shift+Tab");
}

}  // namespace zarp::native_island
