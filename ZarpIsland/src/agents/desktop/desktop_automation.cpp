/*
 * Acts on one session's conversation in the Claude or Codex desktop app by reading and pressing
 * elements of its accessibility tree. Send, stop and choice share one path: prepareDesktopApp
 * turns the session id into a title from the app's own files, finds the running app and brings
 * that conversation up; the action then runs, and the conversation shown before is selected again.
 * Elements are matched by role, title and description, so the title is the link between the files
 * and the screen. Waits are polling loops over the clock and sleep that AgentDesktop supplies.
 */
#include "agents/desktop/desktop_automation.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <variant>

#include "agents/jump/jump_plan.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

// Bounds the recursion: an element at this depth still has its children tested, those one deeper
// do not.
constexpr int kSearchDepth = 69;
// Limits and pauses are in seconds. With instant passes, a 2 second limit and a 0.15 second pause
// give 15 looks at the tree, the last one just after the limit.
constexpr double kCurrentWait = 2, kCurrentPause = 0.15;
constexpr double kSelectWait = 3, kSelectPause = 0.1;
constexpr double kFindWait = 2, kFindPause = 0.15;
constexpr double kConfirmWait = 2, kConfirmPause = 0.1;

// A missing attribute and an empty one both read as an empty string, so the matchers below need no
// separate case for an element without the attribute.
QString attr(const AgentAXElement& element, const char* name) {
  return element.attribute(QString::fromLatin1(name)).value_or(QString());
}

// Tests the element before the depth limit, so one just past the limit can still match, and only
// its children are left out. Null children are tolerated and count as no match.
AgentAXRef searchFrom(const AgentAXRef& element, const std::function<bool(const AgentAXElement&)>& test, int depth) {
  if (!element) return nullptr;
  if (test(*element)) return element;
  if (depth > kSearchDepth) return nullptr;
  for (const AgentAXRef& child : element->children())
    if (AgentAXRef found = searchFrom(child, test, depth + 1)) return found;
  return nullptr;
}

// Gives nothing both for an absent key and for a value of another type, so a number or null under
// the key cannot throw in get.
std::optional<QString> jsonTextMember(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get<std::string>());
}

}  // namespace

AgentDesktop systemAgentDesktop(const QString& home) {
  AgentDesktop desktop;
  desktop.home = home;
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The XDG base directory rules have a relative path ignored, so that case falls back to
  // ~/.config just as an unset variable does.
  if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = home + "/.config";
  desktop.claudeRecords = config + "/Claude/claude-code-sessions";
  // The lambda owns the timer through the shared pointer, so copies of the AgentDesktop count from
  // the same start and the timer lives as long as any of them.
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  desktop.now = [clock] { return static_cast<double>(clock->nsecsElapsed()) / 1e9; };
  // Cut to whole milliseconds: 0.15 seconds sleeps 150 ms.
  desktop.sleep = [](double seconds) { QThread::msleep(static_cast<unsigned long>(seconds * 1000)); };
  return desktop;
}

QString desktopBundleId(AgentDesktopApp app) {
  return app == AgentDesktopApp::codex ? QStringLiteral("com.openai.codex")
                                       : QStringLiteral("com.anthropic.claudefordesktop");
}

// Walks the index from its last line back, so when a thread has several entries the latest one
// with a name wins. Entries with an empty name or broken JSON are passed over in favour of an
// older one.
std::optional<QString> codexThreadName(const QString& id, const QString& indexFile) {
  if (id.isEmpty()) return std::nullopt;
  QFile file(indexFile);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
    // A cheap text test that spares parsing most lines; the id may also turn up in another member,
    // so the parsed id is compared again below.
    if (!line->contains(id)) continue;
    auto parsed = parse_json(line->toStdString());
    if (!parsed || !parsed->is_object()) continue;
    const auto lineId = jsonTextMember(*parsed, "id");
    const auto name = jsonTextMember(*parsed, "thread_name");
    if (lineId == id && name && !name->isEmpty()) return name;
  }
  return std::nullopt;
}

// Picks, among the records with this session id that are titled and not archived, the one with the
// highest lastActivityAt.
std::optional<QString> claudeDesktopSessionTitle(const QString& id, const QString& recordsFolder) {
  if (id.isEmpty()) return std::nullopt;
  std::optional<QString> best;
  double bestActivity = 0;
  for (QDirIterator it(recordsFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QFileInfo info(it.next());
    if (!info.fileName().startsWith("local_") || info.suffix() != "json") continue;
    // Looks for the quoted id in the head of the file first, so that unrelated records are not
    // read and parsed whole. A record whose id lies beyond that head is not found.
    if (!readFileHead(info.filePath(), 4096).contains("\"" + id + "\"")) continue;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    auto parsed = parse_json(file.readAll().toStdString());
    // A missing cliSessionId compares unequal to the id, so such a record is skipped too.
    if (!parsed || !parsed->is_object() || jsonTextMember(*parsed, "cliSessionId") != id) continue;
    const QString title = jsonTextMember(*parsed, "title").value_or(QString());
    auto archived = parsed->find("isArchived");
    if (title.isEmpty() || (archived != parsed->end() && archived->is_boolean() && archived->get<bool>())) continue;
    auto activity = parsed->find("lastActivityAt");
    const double at = activity != parsed->end() && activity->is_number() ? activity->get<double>() : 0;
    // The test on best lets a first record without an activity time in, as its 0 would not beat
    // the initial 0. On equal times the record met first stays: 5, 9, 9 keeps the first 9.
    if (!best || at > bestActivity) {
      best = title;
      bestActivity = at;
    }
  }
  return best;
}

std::optional<QString> desktopSessionTitle(const QString& id, AgentDesktopApp app, const AgentDesktop& desktop) {
  return app == AgentDesktopApp::codex ? codexThreadName(id, desktop.home + "/.codex/session_index.jsonl")
                                       : claudeDesktopSessionTitle(id, desktop.claudeRecords);
}

// For Claude the title must end in the suffix, which is cut off: "Fix login - Claude Code" gives
// "Fix login". For Codex any title that is not empty counts as the session's.
std::optional<QString> windowSessionTitle(const AgentAXElement& element, AgentDesktopApp app) {
  const QString title = attr(element, "AXTitle");
  if (app == AgentDesktopApp::codex) return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
  static const QString suffix = QStringLiteral(" - Claude Code");
  if (!title.endsWith(suffix)) return std::nullopt;
  return title.chopped(suffix.size());
}

bool isSessionWebArea(const AgentAXElement& element, AgentDesktopApp app) {
  return attr(element, "AXRole") == "AXWebArea" && windowSessionTitle(element, app).has_value();
}

bool isSessionWebAreaTitled(const AgentAXElement& element, AgentDesktopApp app, const QString& title) {
  // An absent title never equals a given one, so a web area that shows no session fails here even
  // for an empty title.
  return attr(element, "AXRole") == "AXWebArea" && windowSessionTitle(element, app) == title;
}

bool isButtonTitled(const AgentAXElement& element, const QString& title) {
  return attr(element, "AXRole") == "AXButton" && attr(element, "AXTitle") == title;
}

// Joins the texts in tree order with no separator. Called with depth 0, it still reads a text
// element four levels down, but does not go below that level.
QString staticTexts(const AgentAXElement& element, int depth) {
  if (attr(element, "AXRole") == "AXStaticText") return attr(element, "AXValue");
  if (depth > 3) return {};
  QString out;
  for (const AgentAXRef& child : element.children())
    if (child) out += staticTexts(*child, depth + 1);
  return out;
}

bool isClaudeSidebarRow(const AgentAXElement& element, const QString& title) {
  if (attr(element, "AXRole") != "AXButton") return false;
  // The first static text below the row.
  AgentAXRef first;
  for (const AgentAXRef& child : element.children()) {
    // Only the first text found counts, so a row with the texts "A" and "B" matches the title "A"
    // and not "B".
    first = searchFrom(
        child, [](const AgentAXElement& e) { return attr(e, "AXRole") == "AXStaticText"; }, 1);
    if (first) break;
  }
  return first && attr(*first, "AXValue") == title;
}

// The label may sit in either attribute and must match whole, in English or Chinese; an app shown
// in another language has no match here.
bool isStopButton(const AgentAXElement& element) {
  static const QStringList labels{"Stop", QString::fromUtf8("停止")};
  return attr(element, "AXRole") == "AXButton" &&
         (labels.contains(attr(element, "AXDescription")) || labels.contains(attr(element, "AXTitle")));
}

// The root is level 0 and its children start at 1, so with a depth limit of 69 the deepest
// elements tested are at level 70.
AgentAXRef findElement(const AgentAXRef& root, const std::function<bool(const AgentAXElement&)>& test) {
  if (!root) return nullptr;
  if (test(*root)) return root;
  for (const AgentAXRef& child : root->children())
    if (AgentAXRef found = searchFrom(child, test, 1)) return found;
  return nullptr;
}

AgentAXRef findSuggestedActions(const AgentAXRef& root) {
  return findElement(root,
                     [](const AgentAXElement& e) { return attr(e, "AXDescription") == "Suggested next actions"; });
}

AgentAXRef findButtonTitled(const AgentAXRef& root, const QString& title) {
  return findElement(root, [&](const AgentAXElement& e) { return isButtonTitled(e, title); });
}

// Returns the first window, in the app's order, that holds a session web area, with the title as
// shown. The app must not be null, and desktop.now and desktop.sleep must be set, as they have no
// default.
std::optional<AgentDesktopConversation> currentDesktopSession(const AgentAXRef& app, AgentDesktopApp kind,
                                                              const AgentDesktop& desktop) {
  const double deadline = desktop.now() + kCurrentWait;
  while (true) {
    for (const AgentAXRef& window : app->windows()) {
      const AgentAXRef area =
          findElement(window, [kind](const AgentAXElement& e) { return isSessionWebArea(e, kind); });
      if (area) return AgentDesktopConversation{window, windowSessionTitle(*area, kind).value_or(QString())};
    }
    // Checked after a pass over the windows, so the tree is looked at once at least, however short
    // the wait.
    if (desktop.now() >= deadline) return std::nullopt;
    desktop.sleep(kCurrentPause);
  }
}

// Presses the element that carries the title, then polls until currentDesktopSession reports that
// title. A press that is accepted is not enough for true.
bool selectDesktopSession(const QString& title, const AgentAXRef& window, const AgentAXRef& app, AgentDesktopApp kind,
                          const AgentDesktop& desktop) {
  AgentAXRef target;
  if (kind == AgentDesktopApp::claude) {
    // The search for a Claude row is confined to the sidebar, so a button with the same text
    // inside the conversation is not pressed.
    const AgentAXRef sidebar =
        findElement(window, [](const AgentAXElement& e) { return attr(e, "AXDescription") == "Sidebar"; });
    if (!sidebar) return false;
    target = findElement(sidebar, [&](const AgentAXElement& e) { return isClaudeSidebarRow(e, title); });
  } else {
    target = findButtonTitled(window, title);
  }
  if (!target || !target->perform("AXPress")) return false;
  const double deadline = desktop.now() + kSelectWait;
  // The limit decides when a check may start, not when it ends: one begun at 2.9 seconds can poll
  // for 2 more inside currentDesktopSession.
  while (desktop.now() < deadline) {
    const auto shown = currentDesktopSession(app, kind, desktop);
    if (shown && shown->title == title) return true;
    desktop.sleep(kSelectPause);
  }
  return false;
}

bool isClaudePromptArea(const AgentAXElement& element) {
  return attr(element, "AXRole") == "AXTextArea" && attr(element, "AXDescription") == "Prompt";
}

bool isProseMirrorArea(const AgentAXElement& element) {
  return attr(element, "AXRole") == "AXTextArea" && attr(element, "AXDOMClassList").contains("ProseMirror");
}

// An untouched field may report its placeholder as its value; that equals the description, so "
// Prompt " with the description "Prompt" counts as empty.
bool isComposerEmpty(const QString& value, const QString& description) {
  const QString v = value.trimmed();
  return v.isEmpty() || v == description.trimmed();
}

namespace {

// The first steps of a send, a stop and a choice: the app, its trust, and
// the session's conversation on screen (`switched`: another one showed).
struct PreparedApp {
  AgentAXRef app;
  AgentDesktopConversation shown;  // what showed before
  QString title;
  bool switched = false;
};

// Gives either what the action needs or the outcome to return at once. The title comes first, so
// an unknown session leaves the app alone, and the permission is checked before any element is
// read.
std::variant<PreparedApp, AgentDesktopSend> prepareDesktopApp(AgentDesktopApp kind, const QString& sessionId,
                                                              const AgentDesktop& desktop) {
  const std::optional<QString> title = desktopSessionTitle(sessionId, kind, desktop);
  if (!title) return AgentDesktopSend::notListed;
  const AgentAXRef app = desktop.runningApp(desktopBundleId(kind));
  if (!app) return AgentDesktopSend::notRunning;
  if (!desktop.trusted()) return AgentDesktopSend::noPermission;
  const auto current = currentDesktopSession(app, kind, desktop);
  if (!current) return AgentDesktopSend::notListed;
  // Kept for restoreDesktopApp: when the wanted conversation already shows, nothing is pressed now
  // or afterwards.
  const bool switched = current->title != *title;
  if (switched && !selectDesktopSession(*title, current->window, app, kind, desktop))
    return AgentDesktopSend::notListed;
  return PreparedApp{app, *current, *title, switched};
}

// The result of the selection is dropped, so failing to switch back does not change the outcome of
// the action.
void restoreDesktopApp(const PreparedApp& prepared, AgentDesktopApp kind, const AgentDesktop& desktop) {
  if (prepared.switched) selectDesktopSession(prepared.shown.title, prepared.shown.window, prepared.app, kind, desktop);
}

}  // namespace

AgentDesktopSend desktopSend(AgentDesktopApp kind, const QString& message, const QString& sessionId,
                             const AgentDesktop& desktop) {
  auto prepared = prepareDesktopApp(kind, sessionId, desktop);
  if (auto* outcome = std::get_if<AgentDesktopSend>(&prepared)) return *outcome;
  const PreparedApp& p = std::get<PreparedApp>(prepared);
  // A lambda, so that each early return inside still passes through the restore below.
  const auto send = [&]() -> AgentDesktopSend {
    const AgentAXRef field = findElement(p.shown.window, [kind](const AgentAXElement& e) {
      return kind == AgentDesktopApp::claude ? isClaudePromptArea(e) : isProseMirrorArea(e);
    });
    if (!field) return AgentDesktopSend::failed;
    // Must come before the field is focused or written, or the user's unsent text would be
    // overwritten.
    if (!isComposerEmpty(attr(*field, "AXValue"), attr(*field, "AXDescription"))) return AgentDesktopSend::draft;
    field->setAttribute("AXFocused", "true");
    field->setAttribute("AXValue", message);
    desktop.sleep(0.2);
    // The results of setAttribute are ignored; reading the text back is what shows that the field
    // took it. Ends are trimmed, so an added line break does not count as a difference.
    if (attr(*field, "AXValue").trimmed() != message.trimmed()) {
      field->setAttribute("AXValue", QString());
      return AgentDesktopSend::failed;
    }
    // Return goes to the app and not to the field, which is why the field was given the focus
    // first.
    desktop.pressReturn(p.app);
    const double deadline = desktop.now() + 2;
    while (desktop.now() < deadline) {
      // The field going empty is the sign that the app took the message.
      if (isComposerEmpty(attr(*field, "AXValue"), attr(*field, "AXDescription"))) return AgentDesktopSend::sent;
      desktop.sleep(0.1);
    }
    // Takes the unsent message out again; left in place, it would make the next send answer draft.
    field->setAttribute("AXValue", QString());
    return AgentDesktopSend::failed;
  };
  const AgentDesktopSend outcome = send();
  restoreDesktopApp(p, kind, desktop);
  return outcome;
}

AgentDesktopSend desktopStop(AgentDesktopApp kind, const QString& sessionId, const AgentDesktop& desktop) {
  auto prepared = prepareDesktopApp(kind, sessionId, desktop);
  if (auto* outcome = std::get_if<AgentDesktopSend>(&prepared)) return *outcome;
  const PreparedApp& p = std::get<PreparedApp>(prepared);
  AgentDesktopSend outcome = AgentDesktopSend::failed;
  // Stop is looked up inside the web area with this session's title, so the button of another
  // conversation in the window is not pressed.
  const AgentAXRef area =
      findElement(p.shown.window, [&](const AgentAXElement& e) { return isSessionWebAreaTitled(e, kind, p.title); });
  const AgentAXRef stop = area ? findElement(area, [](const AgentAXElement& e) { return isStopButton(e); }) : nullptr;
  if (stop && stop->perform("AXPress")) {
    // Leaves the app a moment to act before another conversation is selected. The outcome rests on
    // the press being accepted, not on seeing the session stop.
    desktop.sleep(0.3);
    outcome = AgentDesktopSend::sent;
  }
  restoreDesktopApp(p, kind, desktop);
  return outcome;
}

AgentDesktopSend chooseSuggestedAction(AgentDesktopApp kind, const QString& label, const QString& sessionId,
                                       const AgentDesktop& desktop) {
  auto prepared = prepareDesktopApp(kind, sessionId, desktop);
  if (auto* early = std::get_if<AgentDesktopSend>(&prepared)) return *early;
  const PreparedApp& p = std::get<PreparedApp>(prepared);
  const std::optional<AgentDesktopConversation> current = p.shown;
  const QString* title = &p.title;
  const bool switched = p.switched;
  const AgentAXRef app = p.app;
  struct Found {
    AgentAXRef group, button;
  };
  // Searches from the window on each call and keeps no element between calls, so it sees a tree
  // the app has rebuilt. The group is looked up only under this session's web area.
  const auto find = [&]() -> Found {
    const AgentAXRef root =
        findElement(current->window, [&](const AgentAXElement& e) { return isSessionWebAreaTitled(e, kind, *title); });
    if (!root) return {};
    const AgentAXRef group = findSuggestedActions(root);
    return {group, group ? findButtonTitled(group, label) : nullptr};
  };
  AgentDesktopSend outcome = AgentDesktopSend::failed;
  Found found = find();
  const double searchEnd = desktop.now() + kFindWait;
  // The action may appear a little after the conversation is switched to, so the search is
  // repeated until the limit.
  while (!found.button && desktop.now() < searchEnd) {
    desktop.sleep(kFindPause);
    found = find();
  }
  if (found.button && found.button->perform("AXPress")) {
    // An accepted press is confirmed by the button going away; if it is still there when the limit
    // passes, the outcome stays failed.
    const double confirmEnd = desktop.now() + kConfirmWait;
    while (desktop.now() < confirmEnd) {
      const Found again = find();
      if (!again.button) {  // the app took the choice: the group or the button went
        outcome = AgentDesktopSend::sent;
        break;
      }
      desktop.sleep(kConfirmPause);
    }
  }
  // Reached on success and failure alike, so the earlier conversation comes back in both cases.
  if (switched) selectDesktopSession(current->title, current->window, app, kind, desktop);
  return outcome;
}

AgentDesktopSend chooseSuggestedAction(AgentDesktopApp app, const QString& label, const QString& sessionId) {
  // systemAgentDesktop leaves runningApp at its default, which finds no app, so this ends in
  // notListed when the session has no title and in notRunning otherwise.
  return chooseSuggestedAction(app, label, sessionId, systemAgentDesktop(QDir::homePath()));
}

}  // namespace zarp::native_island
