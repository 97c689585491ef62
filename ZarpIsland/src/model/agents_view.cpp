/*
 * Turns the state of the agents model and the island into maps and lists that the views can draw
 * without further rules. A change in either model reaches refreshSoon, which brings the open
 * session's view up to date at once and queues a single refresh for the rest. That refresh
 * rebuilds the panel, moves its rows and the request cards into list models, and emits changed
 * only when something outside the panel's rows differs. A separate timer drives the animations: it
 * updates the clock and emits a tick without rebuilding anything, at a pace chosen from the rows
 * on show.
 */
#include "model/agents_view.h"

#include <QDateTime>

#include <algorithm>

#include "agents/panel/brand_marks.h"
#include "agents/panel/row_texts.h"
#include "agents/session/session_view_rules.h"
#include "agents/sessions/display_text.h"
#include "map/map_scene.h"
#include "model/island_model.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

QString plural(qsizetype n) { return n == 1 ? QString() : QStringLiteral("s"); }

QVariantList tagList(const std::vector<AgentTag>& tags) {
  QVariantList out;
  for (const AgentTag& tag : tags) out.append(QVariantMap{{"text", tag.text}, {"color", rgbHex(tag.color)}});
  return out;
}

// An unknown name counts as ready here, while statusColor below falls back to failed.
AgentStatus statusNamed(const QString& name) { return agentStatusFromName(name).value_or(AgentStatus::ready); }

// A still row's frame (which never asks for a tick).
constexpr int kRestFrameMs = 60000;

}  // namespace

AgentsView::AgentsView(AgentSessionsModel& agents, IslandModel& island) : agents_(agents), island_(island) {
  // The tools must be filled in before the refresh at the end of the constructor, which may
  // already create a session view with them.
  sessionTools.routes = defaultInputRouteTools(agents.home());
  sessionTools.english = islandEnglish();
  // One hook event changes the agents and then, through the layout, the
  // island: the views are read again once for both, when the loop comes
  // round, not once for each.
  connect(&agents_, &AgentSessionsModel::changed, this, &AgentsView::refreshSoon);
  connect(&island_, &IslandModel::changed, this, &AgentsView::refreshSoon);
  clock_ = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
  // Each tick reads the wall clock again instead of adding the interval, so late or dropped ticks
  // do not make the animation time drift.
  connect(&clockTimer_, &QTimer::timeout, this, [this] {
    clock_ = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
    emit clockTicked();
  });
  refresh();
}

AgentsView::~AgentsView() = default;

// One view per opening of a session: its state starts afresh each time.
void AgentsView::updateSessionView() {
  // No open session and an open session whose id has left the agents both end up as end(), and
  // both close the view.
  const auto& detail = agents_.detail();
  auto found = detail ? agents_.agents().find(*detail) : agents_.agents().end();
  if (found == agents_.agents().end()) {
    if (!session_) return;
    // release() empties session_ first, so listeners of the signal below find no view, while
    // deleteLater keeps the object alive until control is back in the event loop, in case one of
    // its own handlers led here.
    session_.release()->deleteLater();
    emit sessionViewChanged();
    return;
  }
  // The same session keeps its view object, and with it the view's state; it gets the new data and
  // no sessionViewChanged is sent.
  if (session_ && session_->sessionId() == found->second.id) {
    session_->setSession(found->second);
    return;
  }
  // Going straight from one session to another sends one signal, after the new view is in place.
  if (session_) session_.release()->deleteLater();
  session_ = std::make_unique<AgentSessionView>(agents_, found->second, sessionTools);
  emit sessionViewChanged();
}

void AgentsView::refreshSoon() {
  // The open session's view is opened and closed at once: its callers use
  // it right after the change.
  updateSessionView();
  if (refreshQueued_) return;
  refreshQueued_ = true;
  // The flag is tested again when the queued call runs, because a direct refresh() in the meantime
  // has already done the work and cleared it. With this as the context object, Qt drops the call
  // if the view is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (refreshQueued_) refresh();
      },
      Qt::QueuedConnection);
}

void AgentsView::refresh() {
  // Cleared before any work, so that a change signalled while refreshing queues another refresh
  // instead of being lost.
  refreshQueued_ = false;
  updateSessionView();
  QVariantMap next = panelNow();
  // The rows are taken out before the comparison, so a change in a row alone does not count as a
  // panel change: rows_ tells its views about it through the model's own signals. Layouts that set
  // no rows give an empty list here, which empties the model.
  const QVariantList rows = next.take("rows").toList();
  const bool panelChanged = next != panel_;
  panel_ = std::move(next);
  rows_.setRows(rows);
  const QVariantList cards = requestCards();
  QVariantList standalone;
  for (const QVariant& card : cards)
    if (card.toMap().value("standalone").toBool()) standalone.append(card);
  // Unlike the result for rows_, this one counts towards changed(). The standalone cards are
  // picked from the same list by a value inside the card, so they cannot change without
  // cardsChanged being true.
  const bool cardsChanged = requestRows_.setRows(cards);
  standaloneRows_.setRows(standalone);
  // A question's flow lives as long as its request.
  for (auto it = flows_.begin(); it != flows_.end();) it = agents_.request(it.key()) ? std::next(it) : flows_.erase(it);
  // Has to come after the panel and both row models are updated, since it reads the frame times
  // from them.
  updateClock();
  QVariantList now = summary();
  if (!panelChanged && !cardsChanged && now == sent_) return;
  sent_ = std::move(now);
  emit changed();
}

// Values that neither the panel nor the cards stand for. refresh compares them with the list it
// sent last, so a change in one of them, such as reduced motion being switched on, emits changed()
// even when panel and cards are equal.
QVariantList AgentsView::summary() const {
  return {activeCount(), attentionColor(), animated(), reduceMotion(), showsCount(), requestCount()};
}

void AgentsView::updateClock() {
  // The quickest frame any shown row asks for: 40 ms while one works, 100 ms
  // while carets only blink.
  int frame = kRestFrameMs;
  // A row without a frame time counts as resting. One row asking for 40 and another for 100 give a
  // timer of 40 for them all.
  const auto take = [&frame](const QVariantMap& row) {
    frame = std::min(frame, row.value("markFrameMs", kRestFrameMs).toInt());
    frame = std::min(frame, row.value("cursorFrameMs", kRestFrameMs).toInt());
  };
  // With the island closed or another tab open no row is looked at, so the frame stays at rest and
  // the timer is stopped below.
  if (island_.isOpen() && island_.tab() == kAgentsTab) {
    for (const QVariantMap& row : rows_.rows()) take(row);
    for (const QVariantMap& card : requestRows_.rows()) take(card.value("header").toMap().value("mark").toMap());
    // A done card is added only when its session is not among the attention rows, so its row has
    // to be counted separately.
    if (panel_.contains("done")) take(panel_.value("done").toMap().value("row").toMap());
  }
  if (frame >= kRestFrameMs) {
    clockTimer_.stop();
    return;
  }
  // A timer already running at this pace is left alone: starting it again would put off its next
  // tick, and refreshes coming faster than the frame would hold the animation still.
  if (clockTimer_.isActive() && clockTimer_.interval() == frame) return;
  clockTimer_.start(frame);
}

QString AgentsView::attentionColor() const {
  const auto color = agents_.attentionColor();
  return color ? rgbHex(*color) : QString();
}

bool AgentsView::animated() const { return island_.pref().flag("pixelAnim") && !island_.reduceMotionEnabled(); }

bool AgentsView::reduceMotion() const { return island_.reduceMotionEnabled(); }

// Needs both at least one active session and "count" among the extras of the island's layout.
bool AgentsView::showsCount() const {
  const auto& extras = island_.layout().extras;
  return activeCount() > 0 && std::find(extras.begin(), extras.end(), "count") != extras.end();
}

QVariantMap AgentsView::motion(const QString& brand, const QString& status, double seconds) const {
  AgentBrand b = AgentBrand::generic;
  // The loop relies on generic being the last brand in the enum: one declared after it would not
  // be reached and would be drawn as generic, as any unknown name is.
  for (int i = 0; i <= static_cast<int>(AgentBrand::generic); ++i)
    if (agentBrandName(static_cast<AgentBrand>(i)) == brand) b = static_cast<AgentBrand>(i);
  const AgentStatus s = statusNamed(status);
  const BrandMotion m = brandMotion(b, s, animated(), seconds);
  return {{"scale", m.scale}, {"rotation", m.rotation}, {"underscore", genericUnderscoreShown(s, animated(), seconds)}};
}

QString AgentsView::statusColor(const QString& status) const {
  return rgbHex(agents_.statusColor(agentStatusFromName(status).value_or(AgentStatus::failed)));
}

// What AgentMark draws of a brand at `px` points a pixel.
static void insertMark(QVariantMap& into, AgentBrand brand, double px, const AgentPalette& palette) {
  const BrandGlyph& glyph = brandGlyph(brand);
  // Path units are scaled by side / 24 throughout this function. A side of 36 gives a scale of 1.5
  // and a stroke width of 3.6.
  const double side = glyph.size * px;
  // A glyph's path text is the same for every row of its brand and size, and
  // building it (hundreds of numbers) for every row of every refresh was
  // much of what a hook event cost the main thread.
  static QHash<QString, std::pair<QString, QString>> paths;
  // The side belongs in the key because the cached text is already scaled: quota logos use 1 point
  // a pixel and session rows 1.5. Anything else that comes to affect the path text must go into
  // the key too. The cache is shared by all callers and has no lock, so calls must stay on one
  // thread.
  const QString key = agentBrandName(brand) + QLatin1Char('@') + QString::number(side);
  auto found = paths.constFind(key);
  if (found == paths.constEnd())
    found = paths.insert(key, {svgData(glyph.path, side / 24), svgData(genericChevronGlyph().path, side / 24)});
  into.insert("brand", agentBrandName(brand));
  into.insert("glyph", found->first);
  into.insert("chevron", found->second);
  into.insert("glyphSide", side);
  into.insert("glyphColor", rgbHex(brandColor(brand, palette)));
  into.insert("stroked", glyph.stroked);
  into.insert("strokeWidth", 2.4 * side / 24);
  const double unit = side / 24;
  // The gradient's end points are in the glyph's own units and are scaled like the path; fadeAt is
  // passed on as it is.
  if (brand == AgentBrand::gemini) {
    QVariantList layers;
    for (const GradientLayer& layer : geminiGradientLayers())
      layers.append(QVariantMap{{"color", rgbHex(layer.color)},
                                {"x1", layer.from.x() * unit},
                                {"y1", layer.from.y() * unit},
                                {"x2", layer.to.x() * unit},
                                {"y2", layer.to.y() * unit},
                                {"fadeAt", layer.fadeAt}});
    into.insert("layers", layers);
  }
  if (brand == AgentBrand::workbuddy) into.insert("highlight", svgData(workBuddyHighlight(), unit));
}

QVariantMap AgentsView::markFor(const QString& source) const {
  // A quota's logo: still, one point a pixel.
  QVariantMap mark{{"status", "ready"}, {"dim", false}};
  insertMark(mark, agentBrandForSource(source), 1, agents_.palette);
  return mark;
}

// Everything a row shows goes into one map of plain values, because AgentRowsModel compares whole
// maps to find the rows that changed. Text that depends on the time, such as the age, therefore
// moves on only when a refresh builds the row again.
QVariantMap AgentsView::row(const AgentSession& session) const {
  const QString home = agents_.home();
  const AgentBrand brand = agentBrandForSource(session.source);
  const double px = 1.5;
  const auto activity = activityLine(session, agents_.palette, agents_.statusColorOverrides);
  const IslandLayout layout = island_.layout();
  QStringList items;
  for (const std::string& item : layout.row) items.append(QString::fromStdString(item));
  QVariantList itemTags;
  // The tags follow the order of the layout's items. That is why rowTags is asked for one item at
  // a time below: its tags then fall in the right place between the age and the task.
  for (const QString& item : items) {
    if (item == "time") {
      itemTags.append(QVariantMap{{"text", relativeAgeLabel(session.activityDate(), agents_.now())},
                                  {"color", rgbHex(kSystemGrey)}});
    } else if (item == "task") {
      // The linked task's title, in the task's own accent colour.
      const IslandTask* task = session.taskId ? island_.snapshot().task(session.taskId->toStdString()) : nullptr;
      // A linked task that is no longer in the snapshot leaves no tag.
      if (task)
        itemTags.append(QVariantMap{{"text", "▸ " + singleLine(QString::fromStdString(task->title), 14)},
                                    {"color", task_accent_color(*task, island_.colors()).name()}});
    } else if (item == "archive") {
      continue;  // the archive button has its own place
    } else {
      itemTags.append(tagList(rowTags(session, {item}, false, agents_.palette, home)));
    }
  }
  const AgentStatus status = session.status;
  // A session with a host is not marked as expanded, even when it is the one in detail.
  const bool expanded = agents_.detail() == session.id && !session.host;
  const QColor statusColor(rgbHex(agents_.statusColor(status)));
  QString shownStatusColor = statusColor.name();
  // Idle greys the status text only; cursorColor below still uses the status's own colour.
  if (status == AgentStatus::idle) shownStatusColor = rgbHex(kSystemGrey);
  QVariantMap out{
      {"id", session.id},
      {"title", sessionDisplayTitle(session, home)},
      {"status", agentStatusName(status)},
      {"statusText", statusLabel(status)},
      {"statusColor", shownStatusColor},
      {"statusOpacity", status == AgentStatus::ready ? 0.7 : 1.0},
      {"statusShown", island_.pref().flag("agentStatusText")},
      {"prompt", promptLine(session)},
      {"reply", replyLine(session)},
      {"activityTitle", activity ? activity->title : QString()},
      {"activityDetail", activity ? activity->detail : QString()},
      {"activityColor", activity ? rgbHex(activity->color) : QString()},
      {"subagents", subagentLine(session).value_or(QString())},
      {"tags", tagList(rowTags(session, {}, true, agents_.palette, home))},
      {"itemTags", itemTags},
      {"archiveShown", items.contains("archive")},
      {"dim", status == AgentStatus::idle || status == AgentStatus::ended},
      {"busy", agentStatusIsWorking(status)},
      {"markFrameMs", markFrameMs(status, animated())},
      {"cursorFrameMs", cursorFrameMs(status, animated())},
      {"cursorColor", statusColor.name()},
      {"glow", status == AgentStatus::ready || agentStatusNeedsAttention(status) || status == AgentStatus::failed},
      {"blink", status == AgentStatus::ready || agentStatusNeedsAttention(status)},
      {"unread", agents_.unread().contains(session.id)},
      {"last", agents_.lastVisited() == session.id},
      {"tmux", tmuxMarker(session, home).has_value()},
      {"expanded", expanded},
      {"jumpName", pick("Go to ", "跳到") + jumpTargetName(session, home)},
      {"height", rowHeight(session)},
  };
  // The step strip: the offer to check off what the stopped turn worked on.
  const IslandTask* linked = session.taskId ? island_.snapshot().task(session.taskId->toStdString()) : nullptr;
  // The strip needs both the prompt and a linked task that still exists; otherwise the map says
  // only that it is not shown.
  const bool stepShown = session.stepPrompt && linked;
  QVariantMap step{{"shown", stepShown}};
  if (stepShown) {
    QString stepText = QString::fromStdString(linked->title);
    // An empty prompt asks about the linked task itself. Any other text is the id of a task to
    // name instead, and if that id is not in the snapshot the starter step's text stands in.
    if (!session.stepPrompt->isEmpty()) {
      const IslandTask* named = island_.snapshot().task(session.stepPrompt->toStdString());
      stepText = named ? QString::fromStdString(named->title)
                       : QString::fromStdString(texts::kStarterStep.pick(island_.english()));
    }
    step["text"] = island_.english() ? QString("Did this turn finish \u201C%1\u201D?").arg(stepText)
                                     : QString("这一轮做完了「%1」吗？").arg(stepText);
    step["notYet"] = pick(island_.english(), "Not yet", "还没");
    step["checkOff"] = pick(island_.english(), "Check off", "勾掉");
    step["green"] = rgbHex(agents_.palette.green);
    // Replaces the height set above, making room of 26 for the strip.
    out["height"] = rowHeight(session) + 26;
  }
  out["step"] = step;
  insertMark(out, brand, px, agents_.palette);
  return out;
}

QVariantList AgentsView::rows(const QList<AgentSession>& sessions) const {
  QVariantList out;
  for (const AgentSession& session : sessions) out.append(row(session));
  return out;
}

// Covers the displayed sessions only, which is why dragOrder has to check that its row has a
// height.
QHash<QString, double> AgentsView::rowHeights() const {
  QHash<QString, double> heights;
  for (const AgentSession& session : agents_.displayed()) heights[session.id] = agentPanelRowHeight(session);
  return heights;
}

// Codex runs only the hooks the user trusted: the card asks once, again when
// the trust no longer matches, and says how to do it by hand when asking
// through Codex's app server failed.
QVariantMap AgentsView::codexTrustCard() const {
  QVariantMap card;
  // The first matching case below wins. An error text from Codex counts only together with a
  // failed attempt, and both failures come before the marker test, so a failed re-confirmation
  // offers Retry instead of asking the same question again.
  card["authorizing"] = agents_.codexAuthorizing();
  card["color"] = rgbHex(agents_.statusColor(AgentStatus::waiting));
  if (agents_.codexTrustFailed() && !agents_.codexOwnError().isEmpty()) {
    // Codex could not get as far as the hooks: its own words say why.
    card["title"] = pick("Codex reported an error", "Codex 报错了");
    card["body"] = agents_.codexOwnError();
    card["button"] = pick("Retry", "重试");
    card["primary"] = false;
  } else if (agents_.codexTrustFailed()) {
    card["title"] = pick("Codex needs manual trust", "Codex 需要手动信任");
    card["body"] =
        pick("Codex CLI: run /hooks → trust Zarp Island. Codex Desktop: Settings → Hooks → trust Zarp Island.",
             "Codex CLI：运行 /hooks → 信任 Zarp Island；Codex Desktop：设置 → Hooks → 信任 Zarp Island。");
    card["button"] = pick("Retry", "重试");
    card["primary"] = false;
  } else if (agents_.codexTrustMarkerExists()) {
    card["title"] = pick("Re-confirm the Codex hooks", "请重新确认 Codex 的 hooks");
    card["body"] = pick(
        "Codex's trust record no longer matches the hooks (another tool may have edited hooks.json), so it skips "
        "Zarp's hooks and sessions won't show up here.",
        "Codex 记下的信任和现在的 hooks 对不上了（比如别的工具改了 hooks.json），它暂时不运行 Zarp 的 "
        "hooks，会话不会出现在这里。");
    card["button"] = pick("Re-confirm", "重新确认");
    card["primary"] = true;
  } else {
    card["title"] = pick("Confirm the Codex hooks", "请确认信任 Codex 的 hooks");
    card["body"] =
        pick("Codex only runs hooks you trust. Confirm once and Codex and Zarp Assistant sessions appear here.",
             "Codex 只运行你信任过的 hooks。确认一次，Codex 和 Zarp 助手的会话就会出现在这里。");
    card["button"] = pick("Confirm", "确认授权");
    card["primary"] = true;
  }
  return card;
}

// Builds the whole panel for one of five layouts: connect, attention, expanded, waiting or list.
// The order of the tests is the order of precedence, and each branch returns as soon as its own
// keys are set, so a key left out of a layout is simply absent from the map.
QVariantMap AgentsView::panelNow() const {
  QVariantMap panel;
  panel["error"] = agents_.hookError();
  panel["connectTitle"] = pick("Connect your AI coding agents", "连接你的 AI 编程助手");
  panel["connectBody"] = pick(
      "Adds hooks to Claude Code, Codex and, if installed, Gemini CLI, Cursor, OpenCode, CodeBuddy, WorkBuddy, "
      "pi and Kimi CLI: see what each session is doing and handle supported Claude/Codex approvals here. Other "
      "integrations show activity; approve in their own client. The original files are backed up first; "
      "disconnect anytime in Zarp Settings → Island.",
      "给 Claude Code、Codex，以及装了的 Gemini CLI、Cursor、OpenCode、CodeBuddy、WorkBuddy、pi、Kimi CLI "
      "添加集成：实时显示每个会话在做什么，Claude/Codex 的授权、提问和计划可在岛上处理；其他集成以状态展示为主，"
      "审批请在原客户端处理。原文件会先备份，之后可以在 Zarp 设置 → Island 里断开。");
  panel["connectButton"] = pick("Connect", "连接");
  panel["waitingTitle"] = pick("Waiting for sessions", "等待会话");
  panel["waitingBody"] =
      pick("Restart your terminal or start a new Claude Code session.", "重启终端或开启一个新的 Claude Code 会话。");
  panel["waitingButton"] = pick("New session", "新建会话");
  panel["failedColor"] = rgbHex(agents_.statusColor(AgentStatus::failed));
  // Without the hooks nothing but the fixed texts above is needed. The request figures, trust card
  // and status line offer that follow are set before the remaining layouts are told apart, so they
  // can accompany any of those.
  if (!agents_.hooksInstalled()) {
    panel["layout"] = "connect";
    return panel;
  }
  panel["standaloneCount"] = static_cast<int>(agents_.standaloneRequests().size());
  panel["standaloneMaxHeight"] = AgentSessionsModel::kMaxStandaloneCardsHeight;
  if (agents_.codexTrustPending()) panel["trust"] = codexTrustCard();
  if (const auto command = agents_.statusLineOfferCommand()) {
    const QString c = singleLine(*command, 60);
    panel["statusLine"] = QVariantMap{
        {"title", pick("Show Claude usage and cost", "显示 Claude 的额度和花费")},
        {"body", islandEnglish() ? "This comes from Claude Code's status line, which currently runs “" + c +
                                       "”. Taking over keeps that command running and showing as before; the data "
                                       "is also passed to the island. Disconnecting restores it."
                                 : "要从 Claude Code 的 statusline 读，现在它在运行「" + c +
                                       "」。接管后那个命令照常执行、照常显示，只是数据也会转给岛；断开时原样还回去。"},
        {"decline", pick("No thanks", "不用")},
        {"accept", pick("Take over", "接管")},
    };
  }
  const QList<AgentSession> displayed = agents_.displayed();
  // A revealed done card shows in the attention view, over the open session.
  const std::optional<AgentSession> done = agents_.doneRevealSession();
  if (done && agents_.showsAttentionList()) {
    panel["layout"] = "attention";
    const QList<AgentSession> attention = agents_.attentionSessions();
    panel["rows"] = rows(attention);
    // If the finished session is already one of the attention rows, no separate card is added, so
    // it does not appear twice. updateClock and handleDoneKey both go by whether "done" is
    // present.
    bool listed = false;
    for (const AgentSession& session : attention) listed = listed || session.id == done->id;
    if (!listed) panel["done"] = doneCard(*done);
    // The button counts all listed sessions, not just the attention rows shown above it.
    const qsizetype n = agents_.listed().size();
    panel["showAll"] = islandEnglish() ? "Show all " + QString::number(n) + " session" + plural(n)
                                       : "显示全部 " + QString::number(n) + " 个会话";
    return panel;
  }
  // The detail id can outlive its session; the count test protects the at() call below, and
  // without a match the later layouts apply.
  if (agents_.detail() && agents_.agents().count(*agents_.detail())) {
    panel["layout"] = "expanded";
    QList<AgentSession> before = agents_.sessionsBeforeDetail(*agents_.detail());
    before.append(agents_.agents().at(*agents_.detail()));
    panel["rows"] = rows(before);
    // With 7 sessions displayed and 2 before the open one, 3 rows are shown and the note speaks of
    // 4 others. The clamp keeps the number at 0 should the rows outnumber the displayed sessions.
    const qsizetype after = std::max<qsizetype>(0, displayed.size() - before.size());
    panel["note"] = after < 1 ? pick("Click the session row again to collapse", "再点一下会话那一行收起")
                    : islandEnglish() ? QString::number(after) + " other session" + plural(after) +
                                            " hidden · click the session row again to collapse"
                                      : "其余 " + QString::number(after) + " 个会话已隐藏 · 再点一下会话那一行收起";
    return panel;
  }
  if (agents_.showsAttentionList()) {
    panel["layout"] = "attention";
    panel["rows"] = rows(agents_.attentionSessions());
    const qsizetype n = agents_.listed().size();
    panel["showAll"] = islandEnglish() ? "Show all " + QString::number(n) + " session" + plural(n)
                                       : "显示全部 " + QString::number(n) + " 个会话";
    return panel;
  }
  const int archived = agents_.archivedSessionCount();
  const bool hiddenFooter = agents_.hasHiddenSessionsOrRules();
  // An empty list still uses the list layout when something is archived or hidden, because its
  // footers are the way back to those sessions and rules.
  if (displayed.isEmpty() && archived == 0 && !hiddenFooter) {
    panel["layout"] = "waiting";
    return panel;
  }
  panel["layout"] = "list";
  panel["rows"] = rows(displayed);
  panel["ids"] = sessionIds(displayed);
  double estimate = 0;
  // The 2 is the gap between rows, and rowTop and dragOrder must use the same number.
  for (const AgentSession& session : displayed) estimate += agentPanelRowHeight(session) + 2;
  // Each footer takes 26 from the room for rows. With both shown 460 remain: three rows of 60 need
  // 186 and get it, while ten need 620 and are held to 460.
  const double available = 512 - (archived ? 26 : 0) - (hiddenFooter ? 26 : 0);
  panel["listHeight"] = std::min(estimate, std::max(110.0, available));
  if (archived)
    panel["archivedFooter"] = islandEnglish()
                                  ? "Restore " + QString::number(archived) + " archived session" + plural(archived)
                                  : "恢复 " + QString::number(archived) + " 个已归档的会话";
  if (hiddenFooter) {
    // The footer can be due to rules alone, with no session hidden by them; it then offers to
    // manage the rules instead of giving a count.
    const int hidden = agents_.hiddenSessionCount();
    panel["hiddenFooter"] = hidden ? (islandEnglish() ? QString::number(hidden) + " hidden sessions"
                                                      : "已隐藏 " + QString::number(hidden) + " 个会话")
                                   : pick("Manage hide rules", "管理隐藏规则");
  }
  return panel;
}

QVariantMap AgentsView::doneCard(const AgentSession& session) const {
  const AgentDoneCardTexts texts = doneCardTexts(session, islandEnglish());
  return {{"row", row(session)},
          {"title", texts.title},
          {"jump", texts.jump},
          {"dismiss", texts.dismiss},
          {"message", texts.message},
          {"failed", texts.failed},
          {"color", rgbHex(agents_.statusColor(texts.failed ? AgentStatus::failed : AgentStatus::ready))}};
}

// Returns true only if the done card's jump reports success; false leaves the key to the caller.
// Keys with modifiers, keys typed into a text field and keys pressed while a request is waiting
// are left alone.
bool AgentsView::handleDoneKey(int key, int modifiers, bool textFocused) {
  if ((key != Qt::Key_Return && key != Qt::Key_Enter) || modifiers != 0 || textFocused) return false;
  // Goes by panel_, the panel as last refreshed, so the key acts on the card the views were given
  // rather than on newer state still waiting for a refresh.
  if (!agents_.requests().empty() || panel_.value("layout").toString() != "attention") return false;
  if (!panel_.contains("done")) return false;
  return agents_.jumpFromDoneCard();
}

void AgentsView::pointerOverList(bool inside) {
  // Entering hands over the ids in the order displayed at that moment, and leaving hands over
  // nothing, which lifts the freeze.
  agents_.setListFrozen(inside ? std::optional<QStringList>(sessionIds(agents_.displayed())) : std::nullopt);
}

double AgentsView::rowTop(const QString& id, const QStringList& order) const {
  return rowTopOffset(order, rowHeights(), id, 2);
}

// Gives the order while a row is being dragged: start is the row's top when the drag began, and
// translation is how far it has moved since. An id without a known height returns the order
// unchanged.
QStringList AgentsView::dragOrder(const QString& id, const QStringList& order, double start, double translation) const {
  const QHash<QString, double> heights = rowHeights();
  if (!heights.contains(id)) return order;
  QStringList next = order;
  const double centre = start + translation + heights[id] / 2;
  // Swaps one neighbour at a time until the dragged centre lies between the midpoints on either
  // side, so a fast drag can pass several rows in one call. Take A, B, C, each 50 high with gaps
  // of 2, so midpoints at 25, 77 and 129. Dragging A down by 60 puts its centre at 85, past B but
  // not C, giving B, A, C; by 110 it is at 135 and A ends up last.
  while (true) {
    const qsizetype i = next.indexOf(id);
    if (i < 0) break;
    // Both tests are strict, so a centre exactly on a neighbour's midpoint does not swap.
    if (i + 1 < next.size() && rowMidpoint(i + 1, next, heights, 2) < centre) next.swapItemsAt(i, i + 1);
    else if (i > 0 && centre < rowMidpoint(i - 1, next, heights, 2)) next.swapItemsAt(i, i - 1);
    else break;
  }
  return next;
}

}  // namespace zarp::native_island
