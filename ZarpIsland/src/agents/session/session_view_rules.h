// The rules of one session's expanded view, kept apart from its views so
// they run without a display: the message just sent and when it is settled,
// the grouping of tool runs, the transcript's placeholder, scroll following
// (what a scroll or a change of the rows asks of the list), the summary
// line, the subagent rows, the composer's derived values and the done
// card's texts and height.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "agents/agent_session.h"
#include "agents/session/input_route.h"
#include "agents/session/thinking_line.h"
#include "agents/session/transcript_reader.h"
#include "agents/usage/transcript_tokens.h"

namespace zarp::native_island {

// A message the user sent that the transcript does not show yet.
struct AgentPendingMessage {
  QString text;
  QDateTime sent;
  std::optional<QString> before;  // the last user text of the transcript when it was sent
  bool operator==(const AgentPendingMessage&) const = default;
};

// A session's unsent composer content.
struct AgentDraft {
  QString text;
  QList<QUrl> images;
  bool operator==(const AgentDraft&) const = default;
};

inline constexpr int kSessionTickMs = 800;
inline constexpr int kSessionTranscriptLimit = 120;
inline constexpr qsizetype kSessionTranscriptCacheSessions = 40;
inline constexpr double kPendingMessageSeconds = 60;
inline constexpr double kScrollFollowTolerance = 24;

std::optional<QString> lastUserText(const QList<AgentTranscriptItem>& items);
// True when the pending message is to be dropped: sent more than a minute
// ago, or the transcript's last user text changed since it was sent.
bool pendingMessageSettled(const AgentPendingMessage& pending, const QList<AgentTranscriptItem>& items,
                           const QDateTime& now);
// The last assistant or next-step item's id, else the last item's; none
// for no items.
std::optional<int> lastReplyItemId(const QList<AgentTranscriptItem>& items);

// A run of consecutive tool items folds into one block with the run's first
// id; every other item is a block of its own with no tools.
struct AgentTranscriptBlock {
  int id = 0;
  AgentTranscriptItem item;
  QList<AgentTranscriptItem> tools;
  bool operator==(const AgentTranscriptBlock&) const = default;
};
QList<AgentTranscriptBlock> groupTranscriptBlocks(const QList<AgentTranscriptItem>& items);
bool isShellCommandTool(const QString& tool);
// "Ran 2 commands, used a tool", "Used 3 tools", in the island's language.
QString toolGroupSummary(const QList<AgentTranscriptItem>& tools, bool english);

// What stands for an empty transcript.
struct AgentTranscriptPlaceholder {
  enum class Kind { none, remote, lastMessage, nothing };
  Kind kind = Kind::none;
  QString text;  // the host, or the last message
};
AgentTranscriptPlaceholder transcriptPlaceholder(bool empty, bool loaded, const AgentSession& session);
QString remoteTranscriptText(const QString& host, bool english);

// The list's scroll position as the list reports it: `follow` while it
// rests within 24 points of its end, `height` the content height last seen.
struct AgentScrollState {
  bool follow = true;
  double height = -1;
};
// One scroll report: the content's height and the distance from the view's
// lower edge to the content's end. A change of height only records it (new
// content never stops following); an unchanged height is a scroll, which
// decides `follow`. Returns the new answer when it flipped.
std::optional<bool> scrollReport(AgentScrollState& state, double contentHeight, double distanceToEnd);

// What a change of the rows asks of the list.
struct AgentFollowStep {
  enum class Kind { none, markUnseen, bottom, item };
  Kind kind = Kind::none;
  int item = 0;  // Kind::item: the row to show at the top
};
// `placed` turns true at the first step that finds something to show.
AgentFollowStep followTranscript(bool itemsChanged, const QList<AgentTranscriptItem>& items, bool pending,
                                 bool thinkingShown, const AgentScrollState& scroll, bool& placed);

// The summary line: status, start time, context, cost, tokens, mean turn.
QString sessionStatsLine(const AgentSession& session, const std::optional<AgentTokenUsage>& tokens, bool english);

// One running subagent's row (the last four running ones are shown).
struct AgentSubagentRow {
  QString type;
  QString activity;  // tool and detail, two spaces between
  QString duration;
};
QList<AgentSubagentRow> subagentRows(const AgentSession& session, const QDateTime& now, bool english);
inline constexpr qsizetype kSubagentRowsShown = 4;

// The composer: 1 to 6 lines, 32 points and 16 a further line.
int composerLineCount(const QString& draft);
double composerHeight(const QString& draft);
// None while the route is being found.
QString composerPlaceholder(const std::optional<AgentInputRoute>& route, const QString& source, bool english);
bool composerAvailable(const std::optional<AgentInputRoute>& route);
bool composerCanSubmit(const std::optional<AgentInputRoute>& route, bool sending, const QString& draft,
                       qsizetype images);
bool composerCanStop(const std::optional<AgentInputRoute>& route, bool thinkingShown);
bool composerShowsStop(const std::optional<AgentInputRoute>& route, bool thinkingShown, const QString& draft,
                       qsizetype images);

// A Claude desktop session waiting for computer-use access.
bool awaitsComputerUseAccess(const AgentSession& session);

// The done card.
inline constexpr double kLongTurnSeconds = 20;
bool isLongTurn(double seconds);
struct AgentDoneCardTexts {
  QString title, jump, dismiss, message;
  bool failed = false;
};
AgentDoneCardTexts doneCardTexts(const AgentSession& session, bool english);
// The row's height, 28, and 15 a line of the last message (at most 4
// lines of 60 characters).
double doneCardHeight(const AgentSession& session, double rowHeight);

}  // namespace zarp::native_island
