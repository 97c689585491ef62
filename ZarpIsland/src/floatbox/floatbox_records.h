// The float box's records: the conversation's turns, the agents, the grammar
// correction, quick prompts, the cat's dock and the box's form, the front
// window's context, an attached screen picture, the plan of proposed events
// and to-dos, and the remembered questions. Plain values shared by the model,
// the controller and the views.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace zarp::native_island::floatbox {

using Clock = std::chrono::system_clock;
using Moment = Clock::time_point;

// A screen picture, marked region or recording's contact sheet, attached to a
// question.
struct FloatBoxShot {
  QByteArray jpeg;
  QImage thumbnail;
  QString ocr;      // recognised lines joined by "\n"
  int display = 1;  // 1-based screen number
  QString kind;     // "screen", "region" or "recording"
  int frames = 0;   // frames of a recording's sheet, 0 for stills
  std::optional<QString> label;
  std::optional<QString> file;  // the recorded movie
  bool operator==(const FloatBoxShot&) const = default;
};

struct FloatBoxTurn {
  QString id;  // the request id, "<id>-question" for the user's turn
  bool user = false;
  QString text;
  std::optional<FloatBoxShot> shot;
  bool failed = false;
  Moment started;
  std::optional<double> seconds;
  qsizetype settled = 0;  // characters received before the latest piece
  Moment freshAt;
  bool operator==(const FloatBoxTurn&) const = default;
};

struct FloatBoxAgent {
  QString id;
  QString name;
  bool operator==(const FloatBoxAgent&) const = default;
};

struct FloatBoxGrammar {
  enum class Source { draft, selection };
  QString id;
  Source source = Source::draft;
  QString original;
  QString corrected;
  bool done = false;
  bool failed = false;
  bool operator==(const FloatBoxGrammar&) const = default;
};

struct FloatBoxQuick {
  QString id;
  QString title;
  QString prompt;
  bool needsScreen = false;
  bool plan = false;
  bool operator==(const FloatBoxQuick&) const = default;
};

enum class FloatBoxDock { free, left, right, bottom, topLeft, topRight, bottomLeft, bottomRight };
QString dockRawValue(FloatBoxDock dock);
std::optional<FloatBoxDock> dockFromRawValue(const QString& raw);
bool isCornerDock(FloatBoxDock dock);

struct FloatBoxForm {
  enum class Kind { sidebar, bubble, dialog, island };
  Kind kind = Kind::dialog;
  bool left = false;                         // sidebar only
  FloatBoxDock corner = FloatBoxDock::free;  // bubble only
  static FloatBoxForm sidebar(bool left) { return {Kind::sidebar, left, FloatBoxDock::free}; }
  static FloatBoxForm bubble(FloatBoxDock corner) { return {Kind::bubble, false, corner}; }
  static FloatBoxForm dialog() { return {}; }
  static FloatBoxForm island() { return {Kind::island, false, FloatBoxDock::free}; }
  bool operator==(const FloatBoxForm& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::sidebar) return left == other.left;
    if (kind == Kind::bubble) return corner == other.corner;
    return true;
  }
};

struct FloatBoxContext {
  std::int32_t pid = 0;
  QString app;
  QString title;
  QString text;
  QString selection;
  bool operator==(const FloatBoxContext&) const = default;
};

struct FloatBoxPlanItem {
  int id = 0;
  QString kind;  // "event" or "task"
  QString title;
  std::optional<QString> date;   // "yyyy-MM-dd"
  std::optional<QString> start;  // "HH:mm", only with a date
  std::optional<QString> end;    // "HH:mm", only with a start and after it
  QString location;
  QString notes;
  bool picked = true;
  bool operator==(const FloatBoxPlanItem&) const = default;
};

struct FloatBoxPlan {
  enum class Stage { finding, ready, adding, added, undoing, undone };
  QString id;
  std::vector<FloatBoxPlanItem> items;
  std::vector<QString> added;
  QString raw;
  Stage stage = Stage::finding;
  std::optional<QString> writeID;
  std::vector<FloatBoxPlanItem> pickedItems() const;
  bool operator==(const FloatBoxPlan&) const = default;
};

struct FloatBoxAsked {
  QString text;
  qint64 count = 1;
  double last = 0;  // seconds since 1970
  bool operator==(const FloatBoxAsked&) const = default;
};

}  // namespace zarp::native_island::floatbox
