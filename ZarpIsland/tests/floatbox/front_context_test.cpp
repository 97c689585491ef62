// The front-window context: the walk's rules on a fake accessibility tree,
// and the AT-SPI tree against a real GTK window (gtk_context_peer) on its own
// session and accessibility bus under the test's X display.
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

#include "floatbox/atspi_tree.h"
#include "floatbox/front_context.h"
#include "zarp/checkout/paths.h"

using namespace zarp::native_island::floatbox;
using Role = AccessibleRole;

namespace {

// One element of a scripted accessibility tree. An unset optional means the attribute is absent,
// which differs from an empty string, and the walk treats the two differently. `written` is not
// owned: it points at a string in the test that receives replaced text, and copies of the node
// share it.
struct FakeNode {
  Role role = Role::other;
  std::optional<QString> title, value, description, selected;
  std::vector<FakeNode> children;
  bool settable = false;
  QString* written = nullptr;
};

// Counts role() calls over all fake elements, standing for elements visited. That holds only while
// the walk asks each element for its role once. It is not reset on its own, so a test must zero it
// before measuring.
int visits = 0;

// Shows a FakeNode through the interface the real tree implements. It holds only a reference, so
// the node must outlive the element.
class FakeElement : public AccessibleElement {
 public:
  explicit FakeElement(FakeNode& node) : node_(node) {}
  Role role() override {
    ++visits;
    return node_.role;
  }
  std::optional<QString> title() override { return node_.title; }
  std::optional<QString> value() override { return node_.value; }
  std::optional<QString> description() override { return node_.description; }
  std::optional<QString> selectedText() override { return node_.selected; }
  // Wraps the children anew on each call. The wrappers refer into node_.children, so that vector
  // must not grow or be replaced while they are in use.
  std::vector<std::unique_ptr<AccessibleElement>> children() override {
    std::vector<std::unique_ptr<AccessibleElement>> out;
    for (auto& child : node_.children) out.push_back(std::make_unique<FakeElement>(child));
    return out;
  }
  bool selectionSettable() override { return node_.settable; }
  // Records the text only if the test supplied a target, and reports success either way. It does
  // not look at `settable`, so refusing a read-only element is left to the code under test.
  bool setSelectedText(const QString& text) override {
    if (node_.written) *node_.written = text;
    return true;
  }

 private:
  FakeNode& node_;
};

// Ignores the process id, so the tests can pass any number. Unset `window` or `focused` gives a
// null element, and handed out elements refer into this object's optionals.
class FakeTree : public AccessibilityTree {
 public:
  bool isTrusted = true;
  std::optional<FakeNode> window, focused;
  bool trusted() override { return isTrusted; }
  std::unique_ptr<AccessibleElement> focusedWindow(std::int32_t) override {
    return window ? std::make_unique<FakeElement>(*window) : nullptr;
  }
  std::unique_ptr<AccessibleElement> focusedElement(std::int32_t) override {
    return focused ? std::make_unique<FakeElement>(*focused) : nullptr;
  }
};

FakeNode text(Role role, const QString& value) {
  FakeNode node;
  node.role = role;
  node.value = value;
  return node;
}

FakeNode group(std::vector<FakeNode> children) {
  FakeNode node;
  node.children = std::move(children);
  return node;
}

// Runs collectWindowText from depth 0 with fresh counters, so no walk eats into the next one's
// allowance. The root is taken by value because the elements need a modifiable node that lives
// through the walk.
QStringList walk(FakeNode root, int limit = kContextCharacterLimit) {
  FakeElement element(root);
  QStringList lines;
  int budget = kContextElementBudget, characters = 0;
  collectWindowText(element, 0, budget, characters, limit, lines);
  return lines;
}

}  // namespace

// The first four cases use the fake tree and need nothing from the desktop; only realGtkWindow
// needs a display, a bus and the peer program.
class FrontContextTest : public QObject {
  Q_OBJECT

 private slots:
  void walkRules() {
    // Secure fields are skipped with everything inside them.
    FakeNode secure = text(Role::secureTextField, "hunter2");
    // Static text would be read anywhere else, so its absence shows that the whole subtree is
    // skipped, not just the field's own value. " Ann \n" in the same walk shows that values are
    // trimmed.
    secure.children.push_back(text(Role::staticText, "inside the password"));
    QCOMPARE(walk(group({text(Role::staticText, "Name"), secure, text(Role::textField, " Ann \n")})),
             (QStringList{"Name", "Ann"}));
    // A link without a title reads its description and hides its children;
    // an empty title is a title (no description, children visited).
    FakeNode described;
    described.role = Role::link;
    described.description = "Open map";
    described.children.push_back(text(Role::staticText, "hidden"));
    FakeNode emptyTitle;
    emptyTitle.role = Role::link;
    // Sets the optional to an empty string rather than leaving it unset. That is enough to stop
    // the fall back to the description, yet it adds no line of its own.
    emptyTitle.title = "";
    emptyTitle.description = "never read";
    emptyTitle.children.push_back(text(Role::staticText, "child text"));
    QCOMPARE(walk(group({described, emptyTitle})), (QStringList{"Open map", "child text"}));
    // Duplicates: the same text after elements without text is one line; with
    // another line between, two.
    QCOMPARE(walk(group({text(Role::staticText, "A"), group({}), text(Role::textArea, "A"), text(Role::staticText, "B"),
                         text(Role::staticText, "A")})),
             (QStringList{"A", "B", "A"}));
  }

  void walkBounds() {
    // Depth: the window is depth 0; 47 is read, 48 is not.
    FakeNode deep = text(Role::staticText, "depth 48");
    // Builds from the inside out: each pass wraps the chain so far in a parent one level higher.
    // After the pass for 1 the chain runs from 1 to 48, and the group around it is depth 0, so 47
    // lines are expected.
    for (int depth = 47; depth >= 1; --depth) {
      FakeNode parent = text(Role::staticText, QStringLiteral("depth %1").arg(depth));
      parent.children.push_back(deep);
      deep = parent;
    }
    const auto lines = walk(group({deep}));
    QCOMPARE(lines.size(), 47);
    QCOMPARE(lines.last(), QStringLiteral("depth 47"));
    // Budget: 4000 visits.
    std::vector<FakeNode> many;
    // Neighbours must differ, because equal texts in a row would fold into one line and the line
    // count would no longer follow the visits.
    for (int i = 0; i < 5000; ++i) many.push_back(text(Role::staticText, i % 2 ? "a" : "b"));
    visits = 0;
    const auto counted = walk(group(many));
    QCOMPARE(visits, kContextElementBudget);
    QCOMPARE(counted.size(), kContextElementBudget - 1);  // the window took one
    // Characters: the line that crosses the limit is kept, nothing after it.
    const auto limited = walk(group({text(Role::staticText, QString(8, u'a')), text(Role::staticText, QString(8, u'b')),
                                     text(Role::staticText, "c")}),
                              10);
    QCOMPARE(limited, (QStringList{QString(8, u'a'), QString(8, u'b')}));
  }

  void readingTheContext() {
    FakeTree tree;
    QVERIFY(!readFrontContext(tree, 1, "App"));  // nothing focused, no window
    tree.window = group({text(Role::staticText, "Body")});
    // The spaces are deliberate: the title must come back exactly as given, while the selection
    // set below loses its surrounding white space.
    tree.window->title = "  Title as read ";
    tree.focused = text(Role::textArea, "Body");
    tree.focused->selected = "\n  picked words \t";
    auto context = readFrontContext(tree, 42, "Editor");
    QVERIFY(context);
    QCOMPARE(*context, (FloatBoxContext{42, "Editor", "  Title as read ", "Body", "picked words"}));
    // Focus in a password field: no selection.
    tree.focused = text(Role::secureTextField, "secret");
    tree.focused->selected = "secret";
    QCOMPARE(readFrontContext(tree, 42, "Editor")->selection, QString());
    // Only a title still makes a context.
    tree.window = FakeNode{};
    tree.window->title = "Only title";
    context = readFrontContext(tree, 42, "Editor");
    QVERIFY(context && context->text.isEmpty() && context->title == "Only title");
    tree.isTrusted = false;
    QVERIFY(!readFrontContext(tree, 42, "Editor"));
  }

  // Each refusal needs its own check: first the element is not settable, then it is settable but
  // the tree is not trusted. The pointer lets the test see the text that reached the element.
  void replacingTheSelection() {
    FakeTree tree;
    QString written;
    tree.focused = text(Role::textField, "x");
    tree.focused->written = &written;
    QVERIFY(!replaceFrontSelection(tree, 1, "new"));  // not settable
    tree.focused->settable = true;
    QVERIFY(replaceFrontSelection(tree, 1, "new"));
    QCOMPARE(written, QStringLiteral("new"));
    tree.isTrusted = false;
    QVERIFY(!replaceFrontSelection(tree, 1, "new"));
  }

  void realGtkWindow() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display: ctest runs it under Xvfb (scripts/test)");
    const QString dbus = QStandardPaths::findExecutable("dbus-daemon");
    QVERIFY(!dbus.isEmpty());
    QProcess bus;
    // QVERIFY returns from the function on failure, so the clean-up sits in a guard. Guards run in
    // reverse order, which ends the peer before the bus it is connected to.
    auto stopBus = qScopeGuard([&bus] {
      bus.kill();
      bus.waitForFinished(3000);
    });
    // With --nofork the daemon stays this QProcess's own child, so kill() reaches it. Descriptor 1
    // makes it print its address on standard output, where the next lines read it.
    bus.start(dbus, {"--session", "--nofork", "--print-address=1", "--nopidfile"});
    QVERIFY(bus.waitForReadyRead(20000));
    const QByteArray address = bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Must be set before the peer starts, since a child gets its environment at start, and before
    // makeAtspiTree, so that both sides use the private bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // If set, this variable keeps GTK from exposing its widgets over AT-SPI.
    qunsetenv("NO_AT_BRIDGE");

    QProcess peer;
    auto stopPeer = qScopeGuard([&peer] {
      peer.kill();
      peer.waitForFinished(3000);
    });
    peer.setProcessChannelMode(QProcess::SeparateChannels);
    peer.start(QString::fromStdString(zarp::checkout::build_path(ZARP_GTK_CONTEXT_PEER).string()), {});
    QVERIFY(peer.waitForStarted(5000));
    QByteArray output;
    // Output gathers in `output` and is never cleared, so a marker that arrived together with
    // earlier text is still found. Short waits of 100 ms let the time limit be checked between
    // reads.
    auto waitFor = [&](const QByteArray& marker, int ms) {
      QElapsedTimer timer;
      timer.start();
      while (!output.contains(marker) && timer.elapsed() < ms) {
        peer.waitForReadyRead(100);
        output += peer.readAllStandardOutput();
      }
      return output.contains(marker);
    };
    QVERIFY(waitFor("READY", 10000));
    const auto pid = static_cast<std::int32_t>(peer.processId());
    // Give the window the input focus, as a window manager would.
    QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                  "Trip notes", "windowfocus", "--sync"});

    auto tree = makeAtspiTree();
    std::optional<FloatBoxContext> context;
    // Title and text can be readable before the focused selection is, so a context without a
    // selection counts as not ready. The pauses add up to about 10 seconds at most.
    for (int i = 0; i < 100 && (!context || context->selection.isEmpty()); ++i) {
      if (tree->trusted()) context = readFrontContext(*tree, pid, "Trip notes app");
      if (!context || context->selection.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    QVERIFY2(context, "no context read over AT-SPI");
    QCOMPARE(context->title, QStringLiteral("Trip notes"));
    QVERIFY2(context->text.contains("Packing list") && context->text.contains("Tickets for Friday"),
             qPrintable(context->text));
    QCOMPARE(context->selection, QStringLiteral("Tickets"));
    // The peer puts this text in an entry with hidden characters, so this checks the secure field
    // rule on a real widget.
    QVERIFY(!context->text.contains("hunter2secret"));

    QVERIFY(replaceFrontSelection(*tree, pid, QStringLiteral("Boarding passes")));
    // The doubled backslash matches the two characters the peer prints for a line break. Searching
    // the gathered output lets other TEXT lines come first, such as one printed between removing
    // the old word and inserting the new.
    QVERIFY2(waitFor("TEXT Passport\\nBoarding passes for Friday", 5000), output.constData());
  }
};

QTEST_GUILESS_MAIN(FrontContextTest)
#include "front_context_test.moc"
