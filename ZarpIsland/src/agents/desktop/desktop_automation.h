// The desktop apps' conversations (the Claude and Codex desktop apps) as
// their accessibility trees show them: the session's conversation title
// from the apps' own files, the tests that recognise an app's parts, the
// depth-first searches, the conversation on screen and its selection, and
// the choice of a suggested next action. The tree, the running apps and the
// clock come through `AgentDesktop`: this desktop has neither app, so its
// own answers "not running"; tests give a fake tree and clock. Blocking:
// call off the main thread.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "agents/session/input_route.h"

namespace zarp::native_island {

// One element of an app's accessibility tree.
class AgentAXElement {
 public:
  virtual ~AgentAXElement() = default;
  // A text attribute ("AXRole", "AXTitle", "AXDescription", "AXValue",
  // "AXDOMClassList"); none on an error or a value that is not text.
  virtual std::optional<QString> attribute(const QString& name) const = 0;
  virtual std::vector<std::shared_ptr<AgentAXElement>> children() const = 0;
  virtual std::shared_ptr<AgentAXElement> parent() const = 0;
  virtual std::vector<std::shared_ptr<AgentAXElement>> windows() const { return {}; }
  // "AXPress", "AXScrollToVisible": whether it succeeded.
  virtual bool perform(const QString& action) = 0;
  // "AXValue" (text), "AXFocused" ("true"): whether it was set.
  virtual bool setAttribute(const QString& name, const QString& value) {
    (void)name;
    (void)value;
    return false;
  }
};
using AgentAXRef = std::shared_ptr<AgentAXElement>;

// What the automation uses of the desktop.
struct AgentDesktop {
  // The first running app with the bundle identifier, as its element.
  std::function<AgentAXRef(const QString& bundle)> runningApp = [](const QString&) { return AgentAXRef(); };
  std::function<bool()> trusted = [] { return false; };
  std::function<double()> now;  // seconds, monotonic
  std::function<void(double seconds)> sleep;
  // Presses Return in the app (key down and up to its process).
  std::function<void(const AgentAXRef& app)> pressReturn = [](const AgentAXRef&) {};
  QString home;
  QString claudeRecords;  // the Claude desktop app's session records folder
};
// This desktop's: no app runs.
AgentDesktop systemAgentDesktop(const QString& home);

QString desktopBundleId(AgentDesktopApp app);

// The conversation title of a session in the app's own files.
std::optional<QString> codexThreadName(const QString& id, const QString& indexFile);
std::optional<QString> claudeDesktopSessionTitle(const QString& id, const QString& recordsFolder);
std::optional<QString> desktopSessionTitle(const QString& id, AgentDesktopApp app, const AgentDesktop& desktop);

// Recognising the apps' parts.
std::optional<QString> windowSessionTitle(const AgentAXElement& element, AgentDesktopApp app);
bool isSessionWebArea(const AgentAXElement& element, AgentDesktopApp app);
bool isSessionWebAreaTitled(const AgentAXElement& element, AgentDesktopApp app, const QString& title);
bool isButtonTitled(const AgentAXElement& element, const QString& title);
bool isClaudeSidebarRow(const AgentAXElement& element, const QString& title);
bool isStopButton(const AgentAXElement& element);

// The element itself when it passes, else its first descendant that does
// (depth-first, children in order, at most 70 levels down).
AgentAXRef findElement(const AgentAXRef& root, const std::function<bool(const AgentAXElement&)>& test);
QString staticTexts(const AgentAXElement& element, int depth = 0);
AgentAXRef findSuggestedActions(const AgentAXRef& root);
AgentAXRef findButtonTitled(const AgentAXRef& root, const QString& title);

struct AgentDesktopConversation {
  AgentAXRef window;
  QString title;
};
// The conversation the app shows now (polled for up to 2 seconds).
std::optional<AgentDesktopConversation> currentDesktopSession(const AgentAXRef& app, AgentDesktopApp kind,
                                                              const AgentDesktop& desktop);
// Selects the conversation titled so and waits (up to 3 seconds) until it shows.
bool selectDesktopSession(const QString& title, const AgentAXRef& window, const AgentAXRef& app, AgentDesktopApp kind,
                          const AgentDesktop& desktop);

bool isClaudePromptArea(const AgentAXElement& element);
bool isProseMirrorArea(const AgentAXElement& element);
// The field shows nothing of the user's: empty, or its own placeholder.
bool isComposerEmpty(const QString& value, const QString& description);

// Types the message into the session's conversation and presses Return
// (never over an unsent draft), or presses its Stop button; the
// conversation the app showed before comes back afterwards.
AgentDesktopSend desktopSend(AgentDesktopApp app, const QString& message, const QString& sessionId,
                             const AgentDesktop& desktop);
AgentDesktopSend desktopStop(AgentDesktopApp app, const QString& sessionId, const AgentDesktop& desktop);

// Presses the suggested next action labelled so in the app, switching to
// the session's conversation and back when another one shows.
AgentDesktopSend chooseSuggestedAction(AgentDesktopApp app, const QString& label, const QString& sessionId,
                                       const AgentDesktop& desktop);

}  // namespace zarp::native_island
