// What the request cards show and decide, apart from drawing: the diff
// preview of a file change, the command block's lines and marked segment,
// the toggle texts, the permission card's derived values, rule titles and
// button titles, the question card's answer flow, and the keys that answer
// the oldest request. Pure (the diff preview of a write reads the target
// file once); the views only draw these.
#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "agents/requests/agent_requests.h"
#include "agents/requests/danger_guard.h"

namespace zarp::native_island {

// --- the diff preview ------------------------------------------------------------

struct AgentDiffLine {
  QString text;
  QChar sign;  // '+' or '-'
  bool operator==(const AgentDiffLine&) const = default;
};

struct AgentDiffPreview {
  int added = 0;
  int removed = 0;
  QList<AgentDiffLine> lines;  // at most kDiffPreviewLines
  QString file;
  bool operator==(const AgentDiffPreview&) const = default;
};

inline constexpr qsizetype kDiffPreviewLines = 400;
// Middle parts larger than this (old × new lines) are not aligned.
inline constexpr qint64 kDiffTableCells = 160000;
// Existing files up to this size are read for a write's preview.
inline constexpr qint64 kDiffReadLimit = 511999;

QStringList splitLines(const QString& text);
struct LineDiff {
  int added = 0;
  int removed = 0;
  QList<AgentDiffLine> lines;
};
LineDiff lineDiff(const QStringList& oldLines, const QStringList& newLines);
std::optional<AgentDiffPreview> diffPreview(const QString& tool, const Json& input);

// --- blocks ---------------------------------------------------------------------

QStringList nonBlankLines(const QString& text);
// The text split around the first occurrence of `segment`: before, the
// segment, after; none when it does not occur.
struct MarkedText {
  QString before, marked, after;
};
std::optional<MarkedText> markedText(const QString& text, const std::optional<QString>& segment);
// The hidden-lines toggle's text.
QString moreLinesText(int hidden, bool expanded, bool inlineForm);

// --- the permission card -----------------------------------------------------------

enum class PermissionCardMode { view, reason, edit };

struct PermissionCardState {
  PermissionCardMode mode = PermissionCardMode::view;
  QString reason;
  QString draft;
  bool expanded = false;
};

struct PermissionCardLook {
  std::optional<QString> commandText;
  bool canEditCommand = false;
  bool isEdited = false;
  Json effectiveInput;
  bool hasReason = false;
  std::optional<AgentDanger> danger;
  std::optional<AgentDiffPreview> diff;
  std::optional<Json> suggestion;
  bool canExpand = false;
  QString label;                // the tool, and the head of the danger reason
  QString summary;              // the input summary when there is no command
  std::optional<QString> note;  // the command's description
  QString denyTitle, allowTitle;
  bool allowEnabled = true;
  QString rememberTitle, rememberTip;
};

PermissionCardLook permissionCardLook(const AgentPendingRequest& request, const PermissionCardState& state);
// The reason's part before "：", else before ": ", else all of it.
QString dangerHead(const QString& reason);
QString suggestionTitle(const Json& suggestion);
QString suggestionDescription(const Json& suggestion);
// What "Allow" sends: none when an edited command is empty (nothing is
// sent); otherwise the updated input (none: the request's own).
struct AllowChoice {
  bool send = false;
  std::optional<Json> updatedInput;
};
AllowChoice permissionAllowChoice(const AgentPendingRequest& request, const PermissionCardState& state);
QString permissionDenyMessage(const PermissionCardState& state);

// --- the question card ------------------------------------------------------------

struct AgentQuestionFlow {
  QList<AgentQuestion> questions;
  int step = 0;
  QMap<int, QSet<QString>> picks;
  QMap<int, QString> other;

  int current() const;
  bool singleQuestion() const { return questions.size() == 1 && !questions[0].multi; }
  // True: submit now.
  bool toggle(const QString& label);
  // True: every question is answered and the last one is shown.
  bool advance();
  bool answered(int index) const;
  bool allAnswered() const;
  std::optional<QMap<QString, QString>> answers() const;
};

// --- keys answering the oldest request ----------------------------------------------

struct RequestKey {
  bool command = false;  // Control here, as the island's other hints
  bool shift = false, option = false, super = false;
  QString text;  // lower-cased, without modifiers
  bool returnKey = false;
  bool textFocused = false;
};

struct RequestKeyAction {
  enum Kind { none, questionKey, permissionKey, approvePlan, denyPlan, skipQuestion } kind = none;
  int option = -1;     // questionKey: the option, or negative for next/submit
  bool allow = false;  // permissionKey
  bool used() const { return kind != none; }
};
RequestKeyAction requestKeyAction(const RequestKey& key, const QString& tool);

}  // namespace zarp::native_island
