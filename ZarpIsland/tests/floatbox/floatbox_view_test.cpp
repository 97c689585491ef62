// The float box's windows under the test's X display (xvfb-run): the real
// controller and QML views driven through the C update path's handler, with
// the requests answered as the core would. Each form of the box (question
// with its attachment, streamed answer as blocks, plan card, grammar card,
// voice unavailable) and the docked cat are saved as PNG files in
// $FLOATBOX_SHOTS (when set) for looking at.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <xcb/xcb.h>

#include "../window_manager.h"
#include "capture/capture_controller.h"
#include "capture/selection_view.h"
#include "controller/x11_windows.h"
#include "floatbox/floatbox_controller.h"
#include "floatbox/floatbox_shots.h"
#include "floatbox/front_program.h"
#include "floatbox/x11_tether.h"
#include "model/settings_store.h"
#include "speech/chat_speech.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

using namespace zarp::native_island::floatbox;
using zarp::Json;

// The module's dictation entry point, as the program has it: the service
// with this desktop's engine, which answers "unavailable".
extern "C" char* zarp_chat_speech(const char* command, const char* session, const char* locale) {
  static zarp::speech::ChatSpeech speech(zarp::speech::unavailable_speech_engine(),
                                         [](std::chrono::milliseconds delay, std::function<void()> work) {
                                           QTimer::singleShot(delay, qApp, std::move(work));
                                           return std::function<void()>([] {});
                                         });
  const std::string status = speech.call(command ? command : "", session ? session : "", locale ? locale : "");
  char* copy = static_cast<char*>(std::malloc(status.size() + 1));
  std::memcpy(copy, status.c_str(), status.size() + 1);
  return copy;
}
extern "C" void zarp_chat_speech_free(char* text) { std::free(text); }

namespace {

std::vector<Json> sent;

void save(QQuickView* window, const QString& name) {
  QTest::qWait(250);
  const QImage image = window->grabWindow();
  QVERIFY(!image.isNull());
  const QString folder = qEnvironmentVariable("FLOATBOX_SHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  const QString language = qEnvironmentVariable("LANGUAGE").startsWith("zh") ? "zh" : "en";
  // A neutral desktop behind the transparent corners.
  QImage shown(image.size(), QImage::Format_ARGB32);
  shown.fill(QColor("#5b6b7c"));
  QPainter(&shown).drawImage(0, 0, image);
  QVERIFY(shown.save(folder + "/floatbox-" + name + "-" + language + ".png"));
}

// A named item of the view, through the visual tree (the repeaters' items
// have no object parent); the first visible one when several share a name.
QQuickItem* named(QQuickItem* item, const QString& name) {
  if (item->objectName() == name && item->isVisible()) return item;
  for (auto* child : item->childItems())
    if (auto* found = named(child, name)) return found;
  return nullptr;
}
QQuickItem* namedEvenHidden(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (auto* child : item->childItems())
    if (auto* found = namedEvenHidden(child, name)) return found;
  return nullptr;
}
QList<QQuickItem*> allNamed(QQuickItem* item, const QString& name) {
  QList<QQuickItem*> found;
  if (item->objectName() == name) found << item;
  for (auto* child : item->childItems()) found << allNamed(child, name);
  return found;
}
// Whether `place` (a point of the window's scene) comes to rest inside the
// window once the window has grown to its content: the box's window follows
// the card's height a moment after a card comes up, and the card's rows move
// as it is laid out.
bool settledIn(QQuickView* window, const std::function<QPointF()>& place) {
  QPointF seen(-1, -1);
  return QTest::qWaitFor(
      [&] {
        const QPointF now = place();
        const bool settled = now == seen && window->height() >= std::floor(window->rootObject()->implicitHeight()) &&
                             QRectF(QPointF(), window->size()).contains(now);
        seen = now;
        if (!settled) QTest::qWait(60);
        return settled;
      },
      10000);
}
// Clicks the item's centre once it has come to rest.
void clickOn(QQuickView* window, QQuickItem* item) {
  QVERIFY(item != nullptr);
  auto centre = [&] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
  QTRY_VERIFY(item->width() > 0 && item->height() > 0);
  QVERIFY(settledIn(window, centre));
  QTest::mouseClick(window, Qt::LeftButton, {}, centre().toPoint());
}
// The open pop-up menu's entries ("-" for a divider); empty when none is open.
QStringList openMenu() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QStringList entries;
  if (menu == nullptr) return entries;
  for (auto* action : menu->actions())
    entries << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isEnabled() ? "" : " (off)"));
  return entries;
}
void closeMenu() {
  QTRY_VERIFY([] {
    if (auto* menu = QApplication::activePopupWidget()) menu->close();
    return QApplication::activePopupWidget() == nullptr;
  }());
}

// A part of the screen, for what lies outside the box's window (its menus).
void saveScreen(const QRect& area, const QString& name) {
  QTest::qWait(250);
  const QString folder = qEnvironmentVariable("FLOATBOX_SHOTS");
  if (folder.isEmpty()) return;
  const QString language = qEnvironmentVariable("LANGUAGE").startsWith("zh") ? "zh" : "en";
  const QImage image =
      QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  QVERIFY(image.save(folder + "/floatbox-" + name + "-" + language + ".png"));
}

void recordSent(const std::string& text) { sent.push_back(zarp::parse_json(text).value()); }

// The box switched on with Claude Code listed and opened free-standing (the
// dialog form), its window on screen.
bool openedAsDialog(FloatBoxController& controller) {
  auto& model = controller.model();
  model.handleUpdate(R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]})");
  model.handleUpdate(R"({"type":"enabled","value":true})");
  model.dock = FloatBoxDock::free;
  controller.openBox();
  return QTest::qWaitFor([&] { return controller.boxWindow()->isExposed(); }, 10000);
}

QString lastId(const char* action) {
  for (auto it = sent.rbegin(); it != sent.rend(); ++it)
    if ((*it)["action"] == action && it->contains("id")) return QString::fromStdString((*it)["id"].get<std::string>());
  return {};
}

std::string update(const char* type, const QString& id, const QString& text) {
  return zarp::dump_json(Json{{"type", type}, {"id", id.toStdString()}, {"text", text.toStdString()}});
}

}  // namespace

class FloatBoxViewTest : public QObject {
  Q_OBJECT

 private slots:
  void formsOfTheBox() {
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    FloatBoxController controller([](const std::string& text) { sent.push_back(zarp::parse_json(text).value()); });
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]})");
    model.handleUpdate(R"({"type":"enabled","value":true})");
    QVERIFY(controller.enabled());
    QTRY_VERIFY(controller.catWindow()->isVisible());

    controller.openBox();
    QTRY_VERIFY(controller.boxWindow()->isVisible());
    // The cat starts docked in the bottom right corner and stays beside the bubble.
    QCOMPARE(model.dock, FloatBoxDock::bottomRight);
    QVERIFY(controller.catWindow()->isVisible());
    model.context = FloatBoxContext{4242, "gedit", english ? "Trip notes — gedit" : "旅行笔记 — gedit",
                                    "Passport\nTickets for Friday", english ? "Tickets for Friday" : "周五的车票"};
    // A picture waiting to go with the question.
    QImage screen(1280, 800, QImage::Format_RGB32);
    screen.fill(QColor("#fafafa"));
    {
      QPainter painter(&screen);
      QFont font("Noto Sans CJK SC");
      font.setPixelSize(30);
      painter.setFont(font);
      painter.drawText(60, 100, "Team offsite Friday 10:00");
    }
    model.pending = makeShot(screen, 1);
    QVERIFY(model.pending);
    model.draft = english ? "What's planned on Friday?" : "周五有什么安排？";
    model.changed();
    save(controller.boxWindow(), "question");

    model.submit();
    const auto ask = lastId("ask");
    QVERIFY(!ask.isEmpty());
    QVERIFY(sent.back().contains("image"));  // the picture went with it and shows in the turn
    QVERIFY(model.turns[0].shot);
    const QString answer = english
                               ? "## Friday\n- **10:00** Team offsite in Room 4\n- Pack the tickets\n\nAnything else?"
                               : "## 周五\n- **10:00** 团队外出活动，4 号会议室\n- 记得带车票\n\n还有别的吗？";
    for (qsizetype at = 0; at < answer.size(); at += 12) model.handleUpdate(update("delta", ask, answer.mid(at, 12)));
    model.handleUpdate(update("done", ask, ""));
    QVERIFY(!model.answering);
    save(controller.boxWindow(), "answer");
    // The question's picture: a click shows the whole JPEG enlarged, another the thumbnail again.
    auto* picture = named(controller.boxWindow()->rootObject(), "floatbox-turn-picture");
    QVERIFY(picture != nullptr);
    QCOMPARE(picture->width(), 120.0);
    QVERIFY(picture->property("source").toString().startsWith("data:image/png"));
    clickOn(controller.boxWindow(), picture);
    QTRY_COMPARE(picture->width(), (420.0 - 40) * 0.86);
    QVERIFY(picture->property("source").toString().startsWith("data:image/jpeg"));
    clickOn(controller.boxWindow(), picture);
    QTRY_COMPARE(picture->width(), 120.0);
    QVERIFY(picture->property("source").toString().startsWith("data:image/png"));
    // The more menu, a window of its own, over the card.
    clickOn(controller.boxWindow(), named(controller.boxWindow()->rootObject(), "floatbox-more"));
    QTRY_VERIFY(!openMenu().isEmpty());
    QCOMPARE(openMenu().first(), english ? QStringLiteral("Capture the whole screen") : QStringLiteral("截整个屏幕"));
    saveScreen(
        controller.boxWindow()->geometry().united(QApplication::activePopupWidget()->geometry()).adjusted(-8, -8, 8, 8),
        "menu");
    closeMenu();

    // "Add to calendar" on the answer: a plan whose items come back from the agent.
    model.findPlan(answer);
    const auto planId = lastId("ask");
    model.handleUpdate(update(
        "done", planId,
        R"([{"kind":"event","title":"Team offsite","date":"2027-03-05","start":"10:00","end":"12:00","location":"Room 4"},)"
        R"({"kind":"task","title":"Pack the tickets","date":"2027-03-04"}])"));
    QVERIFY(model.plan && model.plan->stage == FloatBoxPlan::Stage::ready);
    save(controller.boxWindow(), "plan");
    // The same conversation in the free dialog form: wider, no tail.
    controller.closeBox(false);
    QTRY_VERIFY(!controller.boxWindow()->isVisible());
    model.dock = FloatBoxDock::free;
    controller.openBox();
    QCOMPARE(model.form, FloatBoxForm::dialog());
    QTRY_COMPARE(controller.boxWindow()->width(), 500);
    save(controller.boxWindow(), "dialog");
    controller.closeBox(false);
    QTRY_VERIFY(!controller.boxWindow()->isVisible());
    // A bubble by the top-left corner: its tail points there, the content
    // keeps the tail's room above and to the left.
    model.dock = FloatBoxDock::topLeft;
    controller.openBox();
    QCOMPARE(model.form, FloatBoxForm::bubble(FloatBoxDock::topLeft));
    QTRY_COMPARE(controller.viewModel().state()["padding"].toMap()["top"].toDouble(), 42.0);
    save(controller.boxWindow(), "bubble-top-left");
    controller.closeBox(false);
    QTRY_VERIFY(!controller.boxWindow()->isVisible());
    // The sidebar: the card takes the screen's height, the square edge on the screen's side.
    model.dock = FloatBoxDock::left;
    controller.openBox();
    QTRY_COMPARE(controller.boxWindow()->width(), 380);
    QTRY_VERIFY(controller.boxWindow()->height() > 700);
    save(controller.boxWindow(), "sidebar");
    controller.closeBox(false);
    QTRY_VERIFY(!controller.boxWindow()->isVisible());
    model.dock = FloatBoxDock::bottomRight;
    controller.openBox();
    QTRY_VERIFY(controller.boxWindow()->isVisible());
    model.plan.reset();

    model.newConversation();
    model.draft = english ? "I has a apple and two banana" : "我明天去去学校";
    model.correctGrammar();
    const auto grammarId = model.grammar->id;
    model.handleUpdate(update("done", grammarId, english ? "I have an apple and two bananas" : "我明天去学校"));
    save(controller.boxWindow(), "grammar");
    model.grammar.reset();
    model.draft.clear();
    model.changed();

    // Voice: this desktop's dictation answers its unavailable state.
    model.toggleVoice();
    QTRY_VERIFY_WITH_TIMEOUT(model.notice.has_value(), 5000);
    QCOMPARE(*model.notice, speechErrorText("unavailable", english));
    save(controller.boxWindow(), "voice");

    // Close: the cat comes back, docked.
    controller.closeBox(false);
    QTRY_VERIFY(controller.catWindow()->isVisible());
    save(controller.catWindow(), "cat");
  }

  // A finished answer's text is selected by dragging the pointer over it,
  // and Ctrl+C puts the selected part on the clipboard; its code too, while
  // its heading takes no selection.
  void answersAreSelectable() {
    sent.clear();
    FloatBoxController controller([](const std::string& text) { sent.push_back(zarp::parse_json(text).value()); });
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]})");
    QVERIFY(openedAsDialog(controller));
    QQuickView* box = controller.boxWindow();
    model.context = FloatBoxContext{4242, "gedit", "Trip notes", "Passport", ""};
    model.draft = "What do I pack?";
    model.changed();
    model.submit();
    const auto ask = lastId("ask");
    QVERIFY(!ask.isEmpty());
    const QString paragraph = "The tickets are for Friday, the passport for Monday.";
    // Wider than the card: the code block scrolls sideways.
    const QString code = "make tickets --for friday --seats 2 --class second --window yes --print-at-home --email me";
    model.handleUpdate(update("delta", ask, "## Packing\n" + paragraph + "\n\n```\n" + code + "\n```"));
    model.handleUpdate(update("done", ask, ""));
    QVERIFY(!model.answering);

    // Drags from the start of a block's text to `fraction` of the block's
    // width, along its first line; gives what the block then holds selected.
    auto dragAcross = [&](const QString& block, double fraction) -> QString {
      QQuickItem* loader = nullptr;
      QQuickItem* text = nullptr;
      if (!QTest::qWaitFor([&] {
            loader = named(box->rootObject(), block);
            text = loader ? named(loader, "floatbox-selectable") : nullptr;
            return text != nullptr && text->width() > 0;
          }))
        return "(no selectable text in " + block + ")";
      auto at = [&](double x) { return text->mapToScene(QPointF(x, 8)); };
      const double until = loader->width() * fraction - 24;
      if (!settledIn(box, [&] { return at(until); })) return "(the block did not come to rest)";
      const QPoint from = at(1).toPoint();
      const QPoint to = at(until).toPoint();
      QTest::mousePress(box, Qt::LeftButton, {}, from);
      for (int step = 1; step <= 8; ++step) QTest::mouseMove(box, from + (to - from) * step / 8, 15);
      QTest::mouseRelease(box, Qt::LeftButton, {}, to);
      (void)QTest::qWaitFor([&] { return !text->property("selectedText").toString().isEmpty(); }, 2000);
      return text->property("selectedText").toString();
    };

    const QString part = dragAcross("floatbox-block-paragraph", 0.5);
    QVERIFY2(part.size() > 5 && paragraph.startsWith(part), qPrintable(part));
    QVERIFY(part.size() < paragraph.size());
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), part);

    const QString codePart = dragAcross("floatbox-block-code", 0.9);
    QVERIFY2(codePart.size() > 5 && code.startsWith(codePart), qPrintable(codePart));

    QQuickItem* heading = named(box->rootObject(), "floatbox-block-heading");
    QVERIFY(heading != nullptr);
    QCOMPARE(namedEvenHidden(heading, "floatbox-selectable"), nullptr);
  }

  // The card's parts as a user meets them, in English: what shows with and
  // without turns, the notice with and without an action, the context rows,
  // the field's placeholder, ghost text and key cap, the row's buttons while
  // answering, capturing and dictating, and both menus.
  void partsOfTheCard() {
    if (qEnvironmentVariable("LANGUAGE").startsWith("zh")) QSKIP("the English texts");
    sent.clear();
    FloatBoxController controller([](const std::string& text) { sent.push_back(zarp::parse_json(text).value()); });
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"enabled","value":true})");
    model.asked.clear();
    controller.openBox();
    QTRY_VERIFY(controller.boxWindow()->isVisible());
    QQuickView* box = controller.boxWindow();
    QQuickItem* root = box->rootObject();
    QTRY_VERIFY(box->isExposed());

    // No agents: the label and the menu say so.
    QCOMPARE(named(root, "floatbox-agent-label")->property("text").toString(), QStringLiteral("No agent"));
    clickOn(box, named(root, "floatbox-agent-menu"));
    QTRY_COMPARE(openMenu(), QStringList{"No CLI agent available (off)"});
    closeMenu();
    model.handleUpdate(
        R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"},{"id":"codex","name":"Codex"}]})");
    QTRY_COMPARE(named(root, "floatbox-agent-label")->property("text").toString(), QStringLiteral("Claude Code"));
    clickOn(box, named(root, "floatbox-agent-menu"));
    QTRY_COMPARE(openMenu(), (QStringList{"Claude Code", "Codex"}));
    qobject_cast<QMenu*>(QApplication::activePopupWidget())->actions().at(1)->trigger();
    closeMenu();
    QCOMPARE(model.agentID, QStringLiteral("codex"));

    // No turns: neither a thread nor a new-conversation button; the focused
    // empty field shows the default suggestion with the key cap instead of a
    // placeholder.
    QVERIFY(named(root, "floatbox-thread") == nullptr);
    QVERIFY(named(root, "floatbox-new") == nullptr);
    QVERIFY(named(root, "floatbox-close") != nullptr);
    auto* field = named(root, "floatbox-field");
    QTRY_VERIFY(field->hasActiveFocus());
    QTRY_VERIFY(named(root, "floatbox-ghost") != nullptr);
    QCOMPARE(named(root, "floatbox-ghost")->property("text").toString(), QStringLiteral("Explain what's on my screen"));
    QVERIFY(named(root, "floatbox-tab-cap") != nullptr);
    QVERIFY(named(root, "floatbox-placeholder") == nullptr);
    QCOMPARE(namedEvenHidden(root, "floatbox-placeholder")->property("text").toString(),
             QStringLiteral("Ask about your screen…"));
    // Typing: the rest of a built-in question, with room for the key cap; Tab takes it.
    const double narrow = field->width();
    for (const char key : {'s', 'u', 'm'}) QTest::keyClick(box, key);
    QTRY_COMPARE(model.draft, QStringLiteral("sum"));
    QTRY_COMPARE(named(root, "floatbox-ghost")->property("text").toString(),
                 QStringLiteral("summarize this screen in a few points"));
    QVERIFY(named(root, "floatbox-tab-cap") != nullptr);
    QTest::keyClick(box, Qt::Key_Tab);
    QTRY_COMPARE(model.draft, QStringLiteral("summarize this screen in a few points"));
    QTRY_VERIFY(named(root, "floatbox-ghost") == nullptr);
    QVERIFY(named(root, "floatbox-tab-cap") == nullptr);
    QTRY_COMPARE(field->width(), narrow + 33);  // the trailing inset is back from 46 to 13
    model.draft.clear();
    model.changed();

    // A context that is there but empty shows no rows; with a title and a
    // selection both show, and a click flips what goes along and what the
    // help says the next click does.
    model.context = FloatBoxContext{4242, "", "", "", ""};
    model.changed();
    QTRY_VERIFY(named(root, "floatbox-chips") == nullptr);
    model.context = FloatBoxContext{4242, "Text Editor", "Trip notes", "Passport", "Tickets\nfor Friday"};
    model.changed();
    QTRY_VERIFY(named(root, "floatbox-window-chip") != nullptr);
    auto* windowChip = named(root, "floatbox-window-chip");
    QTRY_VERIFY(windowChip->width() > 100);
    QCOMPARE(windowChip->property("label").toString(), QStringLiteral("Reading: Text Editor — Trip notes"));
    QCOMPARE(named(root, "floatbox-selection-chip")->property("label").toString(),
             QStringLiteral("“Tickets for Friday”"));
    QCOMPARE(windowChip->property("help").toString(), QStringLiteral("Leave the window out"));
    clickOn(box, windowChip);
    QTRY_VERIFY(!model.useWindow);
    QTRY_COMPARE(windowChip->property("help").toString(), QStringLiteral("Include the window"));
    QCOMPARE(windowChip->opacity(), 0.35);
    clickOn(box, windowChip);
    QTRY_VERIFY(model.useWindow);
    QTRY_COMPARE(windowChip->property("help").toString(), QStringLiteral("Leave the window out"));
    QCOMPARE(windowChip->opacity(), 1.0);
    auto* selectionChip = named(root, "floatbox-selection-chip");
    clickOn(box, selectionChip);
    QTRY_COMPARE(selectionChip->property("help").toString(), QStringLiteral("Include the selection"));
    QVERIFY(!model.useSelection);
    // An empty application name: the title alone; only a selection: no window row.
    model.context = FloatBoxContext{4242, "", "Trip notes", "", ""};
    model.changed();
    QTRY_COMPARE(named(root, "floatbox-window-chip")->property("label").toString(),
                 QStringLiteral("Reading: Trip notes"));
    model.context = FloatBoxContext{4242, "Text Editor", "", "", "Tickets"};
    model.changed();
    QTRY_VERIFY(named(root, "floatbox-window-chip") == nullptr);
    QVERIFY(named(root, "floatbox-selection-chip") != nullptr);

    // The more menu: the screen, recording, grammar, then the quick questions.
    model.useSelection = true;
    model.changed();
    clickOn(box, named(root, "floatbox-more"));
    QTRY_VERIFY(!openMenu().isEmpty());
    QStringList expected{"Capture the whole screen", "Record the screen", "Fix grammar", "-"};
    for (const auto& quick : model.quickPrompts(model.context)) expected << quick.title;
    QCOMPARE(openMenu(), expected);
    QVERIFY(expected.size() > 6);  // the selection's questions are offered too
    // "Capture the whole screen" attaches the screen to the next question.
    qobject_cast<QMenu*>(QApplication::activePopupWidget())->actions().at(0)->trigger();
    closeMenu();
    QTRY_VERIFY_WITH_TIMEOUT(model.pending.has_value(), 15000);
    QTRY_VERIFY(named(root, "floatbox-pending") != nullptr);
    QTRY_VERIFY(box->isVisible());
    clickOn(box, named(root, "floatbox-pending-remove"));
    QTRY_VERIFY(!model.pending);
    model.useSelection = false;
    model.changed();
    clickOn(box, named(root, "floatbox-more"));
    QTRY_VERIFY(!openMenu().isEmpty());
    QCOMPARE(openMenu().size(), 4 + 2);  // the summary and calendar questions only
    closeMenu();

    // While a capture runs, "Mark a region" and the menu are off; the voice button is not.
    model.capturing = true;
    model.changed();
    QTRY_VERIFY(!named(root, "floatbox-mark-region")->isEnabled());
    QVERIFY(!named(root, "floatbox-more")->isEnabled());
    QVERIFY(named(root, "floatbox-voice")->isEnabled());
    QCOMPARE(namedEvenHidden(root, "floatbox-status")->property("text").toString(),
             QStringLiteral("Looking at the screen…"));
    model.capturing = false;
    model.changed();
    QTRY_VERIFY(named(root, "floatbox-more")->isEnabled());

    // Dictating: the strip replaces the field; at level 0 each bar is
    // max(0.2 × weight × 22, 3) high.
    model.voice = FloatBoxModel::Voice{};
    model.changed();
    QTRY_VERIFY(named(root, "floatbox-voice-strip") != nullptr);
    QVERIFY(named(root, "floatbox-field") == nullptr);
    QCOMPARE(named(root, "floatbox-transcript")->property("text").toString(), QStringLiteral("Listening…"));
    const QList<double> levelZero{3, 3, 3.96, 3, 4.4, 3.08, 3, 3.52, 3};
    auto heights = [&] {
      QList<double> out;
      for (auto* bar : allNamed(root, "floatbox-level-bar")) out << std::round(bar->height() * 100) / 100;
      return out;
    };
    QTRY_COMPARE(heights(), levelZero);
    model.voice = FloatBoxModel::Voice{QStringLiteral("next Friday"), 1.0};
    model.changed();
    QTRY_COMPARE(heights().value(4), 26.4);  // (1 + 0.2) × 1.0 × 22
    QCOMPARE(named(root, "floatbox-transcript")->property("text").toString(), QStringLiteral("next Friday"));
    model.voice.reset();
    model.changed();
    QTRY_VERIFY(named(root, "floatbox-field") != nullptr);

    // While an answer streams, Stop stands where the more menu was; a notice
    // without an action shows but takes no click.
    model.context = FloatBoxContext{4242, "Text Editor", "Trip notes", "Passport", ""};
    model.draft = QStringLiteral("What's on Friday?");
    model.submit();
    QTRY_VERIFY(model.answering.has_value());
    QTRY_VERIFY(named(root, "floatbox-stop") != nullptr);
    QVERIFY(named(root, "floatbox-more") == nullptr);
    QVERIFY(named(root, "floatbox-thread") != nullptr);
    QVERIFY(named(root, "floatbox-new") != nullptr);
    QCOMPARE(namedEvenHidden(root, "floatbox-status")->property("text").toString(), QStringLiteral("Thinking…"));
    // The streaming answer's time counts up, with no actions yet.
    auto* elapsed = named(root, "floatbox-elapsed");
    QVERIFY(elapsed != nullptr);
    QVERIFY(named(root, "floatbox-copy") == nullptr);
    QTRY_VERIFY(elapsed->property("text").toString() != QStringLiteral("0.0 s"));
    QVERIFY(elapsed->property("text").toString().endsWith(" s"));
    const auto ask = lastId("ask");
    model.handleUpdate(update("delta", ask, "Friday: the offsite."));
    model.handleUpdate(update("done", ask, ""));
    // Finished: the fixed time, Copy (which says it copied) and, as it names a day, Add to calendar.
    QTRY_VERIFY(named(root, "floatbox-copy") != nullptr);
    QVERIFY(named(root, "floatbox-add-to-calendar") != nullptr);
    QCOMPARE(named(root, "floatbox-copy")->property("text").toString(), QStringLiteral("Copy"));
    // On a busy machine a click while the finished turn's row still settles
    // can miss the button: clicked again until it says it copied.
    const auto copied = [&] {
      if (named(root, "floatbox-copy")->property("text").toString() == QStringLiteral("Copied")) return true;
      clickOn(box, named(root, "floatbox-copy"));
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(copied(), 10000);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Friday: the offsite."));
    QTRY_VERIFY(named(root, "floatbox-more") != nullptr);
    QVERIFY(named(root, "floatbox-stop") == nullptr);
    QCOMPARE(namedEvenHidden(root, "floatbox-placeholder")->property("text").toString(),
             QStringLiteral("Ask a follow-up…"));

    int runs = 0;
    model.notice = QStringLiteral("Nothing to click here.");
    model.noticeAction = nullptr;
    model.changed();
    QTRY_VERIFY(named(root, "floatbox-notice") != nullptr);
    QVERIFY(!controller.viewModel().state()["noticeActive"].toBool());
    auto* noticeArea = named(root, "floatbox-notice")->childItems().value(0);
    // (the mouse area's own switch, not the item's)
    QVERIFY(noticeArea != nullptr && !noticeArea->property("enabled").toBool());
    model.notice = QStringLiteral("Click to retry.");
    model.noticeAction = [&runs] { ++runs; };
    model.changed();
    QTRY_VERIFY(noticeArea->property("enabled").toBool());
    clickOn(box, named(root, "floatbox-notice"));
    QTRY_COMPARE(runs, 1);
    model.notice.reset();
    model.noticeAction = nullptr;

    // A new conversation takes the thread and its button away at once.
    clickOn(box, named(root, "floatbox-new"));
    QTRY_VERIFY(model.turns.empty());
    QTRY_VERIFY(named(root, "floatbox-thread") == nullptr);
    QVERIFY(named(root, "floatbox-new") == nullptr);
    controller.closeBox(false);
  }

  // Dragging the card: a bubble becomes a free dialog that follows the pointer
  // with its top-left corner, and the spot is remembered.
  void boxDrag() {
    FloatBoxController controller([](const std::string&) {});
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"enabled","value":true})");
    controller.openBox();
    QTRY_VERIFY(controller.boxWindow()->isVisible());
    QCOMPARE(model.form, FloatBoxForm::bubble(FloatBoxDock::bottomRight));
    const QPoint before = controller.boxWindow()->geometry().topLeft();
    QCursor::setPos(700, 400);
    QTRY_COMPARE(QCursor::pos(), QPoint(700, 400));
    model.dragBox(false, QSizeF(0, 0));
    QCursor::setPos(600, 300);
    QTRY_COMPARE(QCursor::pos(), QPoint(600, 300));
    model.dragBox(false, QSizeF(-100, -100));
    model.dragBox(true, QSizeF(-100, -100));
    QCOMPARE(model.form, FloatBoxForm::dialog());
    QCOMPARE(model.dock, FloatBoxDock::free);
    QVERIFY(!controller.catWindow()->isVisible());
    QTRY_COMPARE(controller.boxWindow()->geometry().topLeft(), before - QPoint(100, 100));
  }

  // The cat's window as a user meets it: the cat with its dark outline,
  // each frame drawn once and swapped in (so a calm cat repaints only when its
  // frame changes, not at each tick), its clock stopped while the window is
  // hidden or covered by another window; dragged it tilts, dropped at the bottom it becomes the bar that
  // says "Ask your screen…" / "Answering…"; thrown it flies to an edge and
  // turns to peek in; the spot and dock it ends in are what the next start uses.
  void catWindowViews() {
    if (qEnvironmentVariable("LANGUAGE").startsWith("zh")) QSKIP("the English texts");
    FloatBoxController controller([](const std::string&) {});
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]})");
    model.handleUpdate(R"({"type":"enabled","value":true})");
    QQuickView* cat = controller.catWindow();
    QTRY_VERIFY(cat->isExposed());
    QQuickItem* root = cat->rootObject();
    auto* art = named(root, "floatbox-window-cat");
    QVERIFY(art != nullptr);
    auto* clock = art->findChild<QObject*>("floatbox-cat-clock");
    QVERIFY(clock != nullptr);
    QTRY_VERIFY(clock->property("running").toBool());
    auto* sprite = named(art, "floatbox-cat-sprite");
    auto* outline = named(art, "floatbox-cat-outline");
    QVERIFY(sprite != nullptr && outline != nullptr);

    // The outline covers every cell of the art and the cells next to it,
    // one cell further out than the art reaches.
    const QStringList rows = sprite->property("rows").toStringList();
    const QStringList ring = outline->property("rows").toStringList();
    QCOMPARE(rows.size(), 10);
    QCOMPARE(ring.size(), 10);
    int beyond = 0;
    for (int r = 0; r < rows.size(); ++r)
      for (int c = 0; c < rows[r].size(); ++c) {
        if (rows[r][c] != u'.') QCOMPARE(ring[r][c], u'o');
        if (rows[r][c] == u'.' && ring[r][c] == u'o') ++beyond;
      }
    QVERIFY(beyond > 0);
    // Both layers on screen: the dark outline and the light calm cat.
    QTest::qWait(300);
    const QImage drawn = cat->grabWindow();
    int dark = 0, light = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor pixel = drawn.pixelColor(x, y);
        if (pixel.alpha() > 200 && pixel.red() < 40 && pixel.green() < 40) ++dark;
        if (pixel.alpha() > 200 && pixel.red() > 190 && pixel.green() > 190) ++light;
      }
    QVERIFY2(dark > 40 && light > 40, qPrintable(QStringLiteral("dark %1, light %2").arg(dark).arg(light)));

    // The calm cat's clock keeps the 0.1 s grid but wakes only for ticks that
    // change the frame (its tail, a blink, an ear: a few times in 4 s, not
    // 40); each frame is drawn once, and the window repaints only then.
    int swaps = 0;
    auto counting = QObject::connect(cat, &QQuickWindow::frameSwapped, [&] { ++swaps; });
    const int ticksBefore = clock->property("ticks").toInt();
    const double startSeconds = art->property("seconds").toDouble();
    QTest::qWait(4000);
    QObject::disconnect(counting);
    const int woken = clock->property("ticks").toInt() - ticksBefore;
    const int framesDrawn = sprite->property("framesDrawn").toInt();
    QVERIFY(art->property("seconds").toDouble() > startSeconds);  // it did move
    QVERIFY2(woken >= 1 && woken <= 10, qPrintable(QString::number(woken)));
    QVERIFY2(swaps <= woken + 2, qPrintable(QStringLiteral("%1 repaints for %2 frames").arg(swaps).arg(woken)));
    QVERIFY2(framesDrawn >= 1 && framesDrawn <= 8, qPrintable(QString::number(framesDrawn)));
    // Hidden: the clock stops.
    controller.hideCat();
    QTRY_VERIFY(!clock->property("running").toBool());
    controller.toggleBox();  // the hot key brings the cat back
    controller.closeBox(false);
    QTRY_VERIFY(cat->isVisible());
    QTRY_VERIFY(clock->property("running").toBool());
    // Covered whole by another client's window, as the X server tells it:
    // the clock stops; uncovered, it runs again.
    {
      xcb_connection_t* other = xcb_connect(nullptr, nullptr);
      auto closing = qScopeGuard([other] { xcb_disconnect(other); });
      QVERIFY(xcb_connection_has_error(other) == 0);
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
      const QRect over = cat->geometry().adjusted(-20, -20, 20, 20);
      const xcb_window_t cover = xcb_generate_id(other);
      const std::uint32_t values[] = {screen->black_pixel, 1};  // background, override-redirect
      xcb_create_window(other, XCB_COPY_FROM_PARENT, cover, screen->root, static_cast<std::int16_t>(over.x()),
                        static_cast<std::int16_t>(over.y()), static_cast<std::uint16_t>(over.width()),
                        static_cast<std::uint16_t>(over.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
      xcb_map_window(other, cover);
      const std::uint32_t above = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(other, cover, XCB_CONFIG_WINDOW_STACK_MODE, &above);
      xcb_flush(other);
      QTRY_VERIFY_WITH_TIMEOUT(!clock->property("running").toBool(), 10000);
      xcb_unmap_window(other, cover);
      xcb_flush(other);
      QTRY_VERIFY_WITH_TIMEOUT(clock->property("running").toBool(), 10000);
      xcb_destroy_window(other, cover);
      xcb_flush(other);
    }

    // Dragged slowly to the bottom edge's middle: tilted while dragged, then the bar.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QPointF at = QRectF(cat->geometry()).center();
    double t = 100;
    controller.catPressed(at, t);
    const QPointF target(screen.center().x(), screen.bottom() - 20);
    for (int step = 1; step <= 20; ++step) {
      at += (target - at) / double(21 - step);
      controller.catMoved(at, t += 0.05);
    }
    QVERIFY(model.dragging);
    QTRY_COMPARE(art->rotation(), -8.0);
    controller.catMoved(at, t += 1);
    controller.catReleased(at, t += 0.5);
    QCOMPARE(model.dock, FloatBoxDock::bottom);
    // The dock's change springs the bar in: see-through at first, then whole,
    // while the single cat goes.
    auto* bar = namedEvenHidden(root, "floatbox-cat-bar");
    QVERIFY(bar != nullptr);
    QVERIFY2(bar->opacity() < 1, qPrintable(QString::number(bar->opacity())));
    QTRY_COMPARE(bar->opacity(), 1.0);
    QTRY_VERIFY(!art->isVisible());
    QTRY_COMPARE(cat->size(), QSize(180, 44));
    QTRY_VERIFY(named(root, "floatbox-cat-bar") != nullptr);
    QCOMPARE(named(root, "floatbox-cat-bar-text")->property("text").toString(), QStringLiteral("Ask your screen…"));
    model.draft = QStringLiteral("What is this?");
    model.submit(true);
    QVERIFY(model.answering);
    QTRY_COMPARE(named(root, "floatbox-cat-bar-text")->property("text").toString(), QStringLiteral("Answering…"));
    model.stop();
    model.handleUpdate(zarp::dump_json(Json{{"type", "stopped"}, {"id", model.answering->toStdString()}}));

    // Thrown to the right: it flies, docks at the right edge and turns to peek in.
    at = QRectF(cat->geometry()).center();
    controller.catPressed(at, t += 1);
    for (int step = 1; step <= 4; ++step) controller.catMoved(at + QPointF(40.0 * step, -30.0 * step), t += 0.01);
    // Dragged out of the bottom dock: the single cat at once.
    QVERIFY(model.dragging);
    QCOMPARE(bar->opacity(), 0.0);
    QCOMPARE(art->opacity(), 1.0);
    controller.catReleased(at + QPointF(160, -120), t += 0.005);
    QTRY_VERIFY_WITH_TIMEOUT(model.dock == FloatBoxDock::right || model.dock == FloatBoxDock::topRight ||
                                 model.dock == FloatBoxDock::bottomRight,
                             5000);
    const FloatBoxDock thrown = model.dock;
    if (thrown == FloatBoxDock::right) QTRY_COMPARE(art->rotation(), -90.0);
    else QTRY_COMPARE(art->rotation(), 0.0);
    const QRect where = cat->geometry();

    // The next start puts the cat where it was left, in that dock.
    controller.setEnabled(false);
    FloatBoxController again([](const std::string&) {});
    again.model().handleUpdate(R"({"type":"enabled","value":true})");
    QCOMPARE(again.model().dock, thrown);
    QTRY_VERIFY(again.catWindow()->isVisible());
    QTRY_COMPARE(again.catWindow()->geometry(), where);
  }

  // Without a compositing manager (this X server has none) the box's window
  // is cut to its card: the desktop shows through the corners around the
  // rounded card and beside the bubble's tail instead of a black rectangle.
  void boxCutToItsCard() {
    QWidget desktop;
    desktop.setWindowFlags(Qt::FramelessWindowHint);
    desktop.setStyleSheet(QStringLiteral("background: #5b6b7c"));
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desktop));
    FloatBoxController controller([](const std::string&) {});
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"enabled","value":true})");
    controller.openBox();
    QQuickView* box = controller.boxWindow();
    QTRY_VERIFY(box->isExposed());
    QTRY_COMPARE(box->opacity(), 1.0);
    QTest::qWait(300);
    auto screenAt = [](QPoint point) {
      return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    const QRect frame = box->geometry();
    const QColor backdrop("#5b6b7c");
    // The window's top left corner lies outside the card's rounded corner.
    QTRY_COMPARE(screenAt(frame.topLeft() + QPoint(1, 1)), backdrop);
    QVERIFY(screenAt(frame.center()) != backdrop);
    desktop.hide();
    controller.closeBox(false);
  }

  // An answer's blocks as drawn: headings in small upper case, a table with
  // its muted header row and hairlines, code that keeps its long line and
  // scrolls sideways (by the wheel), and a failed answer in amber.
  void answerBlocks() {
    sent.clear();
    FloatBoxController controller(recordSent);
    auto& model = controller.model();
    QVERIFY(openedAsDialog(controller));
    QQuickView* box = controller.boxWindow();
    QQuickItem* root = box->rootObject();
    model.draft = QStringLiteral("Which rooms?");
    model.submit(true);
    const auto ask = lastId("ask");
    const QString answer = QStringLiteral(
        "## Rooms on Friday\n\n| Room | Time |\n|---|---|\n| 4 | 10:00 |\n| 7 | 14:00 |\n\n"
        "```\nbook(room: 4, from: \"10:00\", to: \"12:00\", with: [\"design\", \"product\", \"sales\", "
        "\"legal\"])\n```\n\n"
        "Both are booked.");
    model.handleUpdate(update("delta", ask, answer));
    model.handleUpdate(update("done", ask, ""));
    QTRY_VERIFY(named(root, "floatbox-block-heading") != nullptr);
    // The text an item shows: a selectable block's (a TextEdit) as plain
    // text, whatever its markup.
    auto shownText = [](QQuickItem* item) {
      if (!item->inherits("QQuickTextEdit")) return item->property("text").toString();
      QString plain;
      QMetaObject::invokeMethod(item, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                Q_ARG(int, item->property("length").toInt()));
      return plain;
    };
    std::function<QQuickItem*(QQuickItem*, const QString&)> textItem = [&](QQuickItem* item,
                                                                           const QString& text) -> QQuickItem* {
      if (item->isVisible() && shownText(item) == text) return item;
      for (auto* child : item->childItems())
        if (auto* found = textItem(child, text)) return found;
      return nullptr;
    };
    auto* heading = textItem(named(root, "floatbox-block-heading"), QStringLiteral("ROOMS ON FRIDAY"));
    QVERIFY(heading != nullptr);
    QCOMPARE(heading->property("font").value<QFont>().bold(), true);
    auto* header = named(root, "floatbox-table-header");
    QVERIFY(header != nullptr);
    auto* room = textItem(header, QStringLiteral("Room"));
    QVERIFY(room != nullptr);
    QCOMPARE(room->property("color").value<QColor>(), QColor("#c7c7cc"));
    QCOMPARE(allNamed(root, "floatbox-table-row").size(), 2);
    auto* scroll = named(root, "floatbox-code-scroll");
    QVERIFY(scroll != nullptr);
    QTRY_VERIFY(scroll->property("contentWidth").toDouble() > scroll->width());
    save(box, "blocks");
    // A drag selects its text, so the code scrolls by the wheel (a
    // touchpad's sideways swipe, or a mouse wheel).
    const QPointF over = scroll->mapToScene(QPointF(scroll->width() / 2, scroll->height() / 2));
    QWheelEvent swipe(over, box->mapToGlobal(over), QPoint(), QPoint(-240, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(box, &swipe);
    QTRY_VERIFY(scroll->property("contentX").toDouble() > 0);

    // A failed answer: its body in amber.
    model.draft = QStringLiteral("And Saturday?");
    model.submit(true);
    const auto failing = lastId("ask");
    model.handleUpdate(update("delta", failing, "Saturday is"));
    model.handleUpdate(zarp::dump_json(Json{{"type", "error"}, {"id", failing.toStdString()}, {"message", "cut off"}}));
    QVERIFY(!model.turns.empty() && model.turns.back().failed);
    QQuickItem* failed = nullptr;
    QTRY_VERIFY((failed = textItem(root, QStringLiteral("Saturday is"))) != nullptr ||
                (failed = textItem(root, model.turns.back().text)) != nullptr);
    QCOMPARE(failed->property("color").value<QColor>(), QColor("#ffb340"));
    controller.closeBox(false);
  }

  // Two real X programs under a window manager, brought to front in turn:
  // the cat stays out of the one on its list and comes back when the other
  // comes in front, without anything but the front window changing.
  void catFollowsTheFrontProgram() {
    QProcess wm;
    auto stopWm = qScopeGuard([&wm] {
      wm.kill();
      wm.waitForFinished(3000);
    });
    wm.start("openbox", {"--sm-disable"});
    QVERIFY(wm.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(zarp::island_tests::window_manager_running(), 20000);
    QProcess listed, other;
    auto stopPrograms = qScopeGuard([&] {
      for (QProcess* program : {&listed, &other}) {
        program->kill();
        program->waitForFinished(3000);
      }
    });
    listed.start("xterm", {"-title", "Listed program"});
    other.start("xmessage", {"-name", "otherprogram", "The other program"});
    QVERIFY(listed.waitForStarted() && other.waitForStarted());
    // By class: xmessage does not name its process on its window.
    auto activate = [&](QProcess& program) {
      const QString kind = &program == &listed ? QStringLiteral("XTerm") : QStringLiteral("Xmessage");
      return QProcess::execute("xdotool",
                               {"search", "--sync", "--onlyvisible", "--class", kind, "windowactivate", "--sync"});
    };
    QCOMPARE(activate(listed), 0);
    std::optional<zarp::native_island::ActiveWindow> front;
    QTRY_VERIFY((front = zarp::native_island::active_window()) && front->wmClass.contains("XTerm"));
    const auto key = programKey(identifyProgram(front->applicationId, front->wmClass, executableOf(front->pid)));
    QVERIFY(!key.isEmpty());
    zarp::native_island::SettingsStore(zarp::native_island::SettingsStore::default_path())
        .write("floatBoxDisabledApps", zarp::dump_json(Json::array({key.toStdString()})));
    auto forget = qScopeGuard([] {
      zarp::native_island::SettingsStore(zarp::native_island::SettingsStore::default_path())
          .remove("floatBoxDisabledApps");
    });

    FloatBoxController controller([](const std::string&) {});
    controller.model().handleUpdate(R"({"type":"enabled","value":true})");
    QTest::qWait(500);
    QVERIFY(!controller.catWindow()->isVisible());  // switched on over the listed program
    QCOMPARE(activate(other), 0);
    QTRY_VERIFY_WITH_TIMEOUT(controller.catWindow()->isVisible(), 10000);
    QCOMPARE(activate(listed), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.catWindow()->isVisible(), 10000);
    QCOMPARE(activate(other), 0);
    QTRY_VERIFY_WITH_TIMEOUT(controller.catWindow()->isVisible(), 10000);
  }

  // The box fades in when it opens and out before it goes; opening it again
  // while it fades out keeps it up.
  void boxFades() {
    FloatBoxController controller([](const std::string&) {});
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"enabled","value":true})");
    auto* box = controller.boxWindow();
    const int appearance = model.appearance;
    controller.openBox();
    QCOMPARE(model.appearance, appearance + 1);
    QVERIFY(box->opacity() < 0.5);
    QTRY_COMPARE(box->opacity(), 1.0);
    controller.openBox();  // already up: no new pop
    QCOMPARE(model.appearance, appearance + 1);

    controller.closeBox(false);
    QVERIFY(box->isVisible());
    QTRY_VERIFY(!box->isVisible());
    QCOMPARE(box->opacity(), 1.0);

    controller.openBox();
    QTRY_COMPARE(box->opacity(), 1.0);
    // Opening while it fades out brings it back, and so does the hot key.
    const std::function<void()> reopen[] = {[&] { controller.openBox(); }, [&] { controller.toggleBox(); }};
    for (int i = 0; i < 2; ++i) {
      QTRY_VERIFY(box->isActive());
      controller.closeBox(false);
      QTest::qWait(40);
      reopen[i]();
      QCOMPARE(model.appearance, appearance + 3 + i);
      QTRY_COMPARE(box->opacity(), 1.0);
      QVERIFY(box->isVisible());
    }
  }

  // A streaming answer's last paragraph: the newest piece starts dim and
  // comes up to the ink colour, with the cursor after it; a list at the end
  // shows neither.
  void streamingFade() {
    sent.clear();
    FloatBoxController controller([](const std::string& text) { sent.push_back(zarp::parse_json(text).value()); });
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]})");
    model.handleUpdate(R"({"type":"enabled","value":true})");
    controller.openBox();
    QTRY_VERIFY(controller.boxWindow()->isVisible());
    model.draft = QStringLiteral("Which day?");
    model.submit();  // the first question takes the screen along first
    QTRY_VERIFY_WITH_TIMEOUT(!lastId("ask").isEmpty(), 15000);
    const auto ask = lastId("ask");
    // The visible text with the cursor, through the visual tree (the
    // repeaters' items have no object parent).
    std::function<QString(QQuickItem*)> streamedIn = [&](QQuickItem* item) -> QString {
      if (!item->isVisible()) return {};
      const QString text = item->property("text").toString();
      if (text.contains(QStringLiteral("▍"))) return text;
      for (auto* child : item->childItems())
        if (const QString found = streamedIn(child); !found.isEmpty()) return found;
      return {};
    };
    auto streamed = [&] { return streamedIn(controller.boxWindow()->rootObject()); };
    model.handleUpdate(update("delta", ask, "Friday, "));
    QTest::qWait(600);
    model.handleUpdate(update("delta", ask, "after lunch"));
    QTRY_VERIFY(streamed().contains("after lunch"));
    const QString early = streamed();
    QVERIFY2(early.startsWith("Friday, <font color=\"#") && !early.contains("#f5f5f7\">after"), qPrintable(early));
    QTRY_VERIFY_WITH_TIMEOUT(streamed().contains("<font color=\"#f5f5f7\">after lunch</font>"), 10000);
    QVERIFY(streamed().endsWith("<font color=\"#c7c7cc\">▍</font>"));
    save(controller.boxWindow(), "streaming");
    model.handleUpdate(update("delta", ask, "\n\n- bring the tickets"));
    QTRY_VERIFY(streamed().isEmpty());
    model.handleUpdate(update("done", ask, ""));
    controller.closeBox(false);
  }

  // The plan card by its own controls, clicked: Cancel while searching stops
  // the search and frees the box; a click anywhere on an item's row picks or
  // unpicks it; while a write or an undo is in flight no control but Done
  // acts (Open/View least of all, which would drop the write's result); View
  // only after adding; Done and Cancel end the card.
  void planCardControls() {
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    sent.clear();
    FloatBoxController controller(recordSent);
    auto& model = controller.model();
    QVERIFY(openedAsDialog(controller));
    QQuickView* box = controller.boxWindow();
    QQuickItem* root = box->rootObject();
    auto text = [&](const char* name) { return named(root, name)->property("text").toString(); };

    model.findPlan(QStringLiteral("Team offsite on Friday at 10:00"));
    const auto search = lastId("ask");
    QVERIFY(model.isBusy());
    QTRY_VERIFY(named(root, "floatbox-plan-cancel-search") != nullptr);
    QCOMPARE(text("floatbox-plan-cancel-search"), english ? QStringLiteral("Cancel") : QStringLiteral("取消"));
    clickOn(box, named(root, "floatbox-plan-cancel-search"));
    QTRY_VERIFY(!model.plan);
    QCOMPARE(sent.back()["action"], "stop");
    QCOMPARE(QString::fromStdString(sent.back()["id"].get<std::string>()), search);
    QVERIFY(!model.isBusy());  // new work may start at once

    const char* found =
        R"([{"kind":"event","title":"Team offsite","date":"2027-03-05","start":"10:00","end":"12:00","location":"Room 4"},)"
        R"({"kind":"task","title":"Pack the tickets","date":"2027-03-04"}])";
    model.findPlan(QStringLiteral("Team offsite on Friday at 10:00"));
    model.handleUpdate(update("done", lastId("ask"), found));
    QVERIFY(model.plan && model.plan->stage == FloatBoxPlan::Stage::ready);
    QTRY_VERIFY(named(root, "floatbox-plan-add") != nullptr);
    QCOMPARE(text("floatbox-plan-add"), english ? QStringLiteral("Add (2)") : QStringLiteral("加入日历（2）"));
    // The row's far end, away from its check mark, is the row too.
    auto clickRowEnd = [&](int id) {
      auto* row = named(root, QStringLiteral("floatbox-plan-item-%1").arg(id));
      QVERIFY(row != nullptr);
      const auto end = [&] { return row->mapToScene(QPointF(row->width() - 6, row->height() / 2)); };
      QVERIFY(settledIn(box, end));
      QTest::mouseClick(box, Qt::LeftButton, {}, end().toPoint());
    };
    const int first = model.plan->items[0].id;
    clickRowEnd(first);
    QTRY_VERIFY(!model.plan->items[0].picked);
    QTRY_COMPARE(text("floatbox-plan-add"), english ? QStringLiteral("Add (1)") : QStringLiteral("加入日历（1）"));
    clickRowEnd(first);
    QTRY_VERIFY(model.plan->items[0].picked);

    clickOn(box, named(root, "floatbox-plan-add"));
    QTRY_COMPARE(model.plan->stage, FloatBoxPlan::Stage::adding);
    QCOMPARE(sent.back()["action"], "create");
    const auto write = QString::fromStdString(sent.back()["id"].get<std::string>());
    const auto sentBefore = sent.size();
    // While adding: the rows, Cancel and Add take no click; the card stays.
    clickRowEnd(first);
    clickOn(box, named(root, "floatbox-plan-cancel"));
    clickOn(box, named(root, "floatbox-plan-add"));
    QTest::qWait(200);
    QVERIFY(model.plan && model.plan->stage == FloatBoxPlan::Stage::adding);
    QVERIFY(model.plan->items[0].picked);
    QCOMPARE(sent.size(), sentBefore);
    model.handleUpdate(zarp::dump_json(
        Json{{"type", "written"}, {"id", write.toStdString()}, {"ids", Json::array({"block-1", "task-2"})}}));
    QTRY_VERIFY(named(root, "floatbox-plan-view") != nullptr);
    QCOMPARE(text("floatbox-plan-view"), english ? QStringLiteral("View") : QStringLiteral("在日历里看"));

    clickOn(box, named(root, "floatbox-plan-undo"));
    QTRY_COMPARE(model.plan->stage, FloatBoxPlan::Stage::undoing);
    QCOMPARE(sent.back()["action"], "undo");
    const auto undo = QString::fromStdString(sent.back()["id"].get<std::string>());
    // While undoing: View and Undo take no click.
    clickOn(box, named(root, "floatbox-plan-view"));
    clickOn(box, named(root, "floatbox-plan-undo"));
    QTest::qWait(200);
    QVERIFY(model.plan && model.plan->stage == FloatBoxPlan::Stage::undoing);
    QCOMPARE(sent.back()["action"], "undo");
    QVERIFY(box->isVisible());
    model.handleUpdate(zarp::dump_json(Json{{"type", "written"}, {"id", undo.toStdString()}}));
    QTRY_VERIFY(named(root, "floatbox-plan-done") != nullptr);
    clickOn(box, named(root, "floatbox-plan-done"));
    QTRY_VERIFY(!model.plan);

    // A plan added, then View: the calendar opens on the earliest date and the box leaves.
    model.findPlan(QStringLiteral("Team offsite on Friday at 10:00"));
    model.handleUpdate(update("done", lastId("ask"), found));
    QTRY_VERIFY(named(root, "floatbox-plan-add") != nullptr);
    clickOn(box, named(root, "floatbox-plan-add"));
    QTRY_COMPARE(model.plan->stage, FloatBoxPlan::Stage::adding);
    model.handleUpdate(zarp::dump_json(
        Json{{"type", "written"}, {"id", sent.back()["id"].get<std::string>()}, {"ids", Json::array({"block-3"})}}));
    QTRY_VERIFY(named(root, "floatbox-plan-view") != nullptr);
    clickOn(box, named(root, "floatbox-plan-view"));
    QTRY_VERIFY(!model.plan);
    QCOMPARE(sent.back()["action"], "open-date");
    QCOMPARE(sent.back()["date"], "2027-03-04");
    QTRY_VERIFY(!box->isVisible());

    // Ready, then Cancel: the card goes and nothing is sent.
    controller.openBox();
    QTRY_VERIFY(box->isExposed());
    model.findPlan(QStringLiteral("Team offsite on Friday at 10:00"));
    model.handleUpdate(update("done", lastId("ask"), found));
    QTRY_VERIFY(named(root, "floatbox-plan-cancel") != nullptr);
    const auto quiet = sent.size();
    clickOn(box, named(root, "floatbox-plan-cancel"));
    QTRY_VERIFY(!model.plan);
    QCOMPARE(sent.size(), quiet);
    controller.closeBox(false);
  }

  // The grammar card by its controls: while the correction arrives only
  // Cancel shows, and it stops the correction; settled, Copy puts the
  // trimmed correction on the clipboard and the apply button ("Use it" for
  // the draft) puts it in the field; a failed correction keeps Cancel alone.
  void grammarCardControls() {
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    sent.clear();
    FloatBoxController controller(recordSent);
    auto& model = controller.model();
    QVERIFY(openedAsDialog(controller));
    QQuickView* box = controller.boxWindow();
    QQuickItem* root = box->rootObject();
    auto start = [&]() -> QString {
      model.draft = QStringLiteral("I has a apple");
      model.correctGrammar();
      return model.grammar ? model.grammar->id : QString();
    };

    auto id = start();
    QVERIFY(!id.isEmpty());
    model.handleUpdate(update("delta", id, "I have"));
    QTRY_VERIFY(named(root, "floatbox-grammar-cancel") != nullptr);
    QVERIFY(named(root, "floatbox-grammar-copy") == nullptr);
    QVERIFY(named(root, "floatbox-grammar-apply") == nullptr);
    QCOMPARE(named(root, "floatbox-grammar-text")->property("text").toString(), QStringLiteral("I have"));
    clickOn(box, named(root, "floatbox-grammar-cancel"));
    QTRY_VERIFY(!model.grammar);
    QCOMPARE(sent.back()["action"], "stop");
    QCOMPARE(QString::fromStdString(sent.back()["id"].get<std::string>()), id);
    QVERIFY(!model.isBusy());

    id = start();
    model.handleUpdate(update("done", id, "\n  I have an apple \n"));
    QTRY_VERIFY(named(root, "floatbox-grammar-copy") != nullptr);
    QCOMPARE(named(root, "floatbox-grammar-apply")->property("text").toString(),
             english ? QStringLiteral("Use it") : QStringLiteral("用改好的"));
    QVERIFY(named(root, "floatbox-grammar-diff")->property("text").toString().contains("<u>"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    clickOn(box, named(root, "floatbox-grammar-copy"));
    QTRY_VERIFY(!model.grammar);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("I have an apple"));

    id = start();
    model.handleUpdate(update("done", id, "I have an apple\n"));
    QTRY_VERIFY(named(root, "floatbox-grammar-apply") != nullptr);
    clickOn(box, named(root, "floatbox-grammar-apply"));
    QTRY_VERIFY(!model.grammar);
    QCOMPARE(model.draft, QStringLiteral("I have an apple"));

    id = start();
    model.handleUpdate(zarp::dump_json(Json{{"type", "error"}, {"id", id.toStdString()}}));
    QTRY_VERIFY(model.grammar && model.grammar->failed);
    QTRY_VERIFY(named(root, "floatbox-grammar-copy") == nullptr);
    QVERIFY(named(root, "floatbox-grammar-apply") == nullptr);
    const auto quiet = sent.size();
    clickOn(box, named(root, "floatbox-grammar-cancel"));
    QTRY_VERIFY(!model.grammar);
    QCOMPARE(sent.size(), quiet);  // nothing runs any more, nothing to stop
    controller.closeBox(false);
  }

  // The shortcut recorder: a refused key shows its complaint, a valid pair
  // is stored and grabbed, and the new key opens the box.
  void shortcutRecorder() {
    FloatBoxController controller([](const std::string&) {});
    controller.model().handleUpdate(R"({"type":"enabled","value":true})");
    const QString before = controller.hotKeyLabel();
    // On a busy machine the window comes up a while after it is asked for:
    // the keys go to it once it is on screen with the keyboard.
    const auto open_recorder = [&controller]() -> QQuickView* {
      controller.recordShortcut();
      QQuickView* found = nullptr;
      for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == "Zarp Float Box Shortcut" && window->isVisible())
          found = qobject_cast<QQuickView*>(window);
      if (found == nullptr || !QTest::qWaitForWindowExposed(found)) return nullptr;
      found->requestActivate();
      return QTest::qWaitForWindowActive(found) ? found : nullptr;
    };
    QQuickView* recorder = open_recorder();
    QVERIFY(recorder != nullptr);
    QPointer<QQuickView> closing(recorder);
    QTest::keyClick(recorder, Qt::Key_A, Qt::ShiftModifier);
    QTRY_COMPARE(controller.recorder().problem.has_value(), true);
    save(recorder, "shortcut");
    QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY2(controller.hotKeyLabel() != before,
                 qPrintable(controller.recorder().held + " / " + controller.recorder().problem.value_or("-")));
    QTRY_VERIFY(closing.isNull());  // the recorder window is gone
    QVERIFY(!controller.boxWindow()->isVisible());
    QProcess::execute("xdotool", {"key", "--clearmodifiers", "ctrl+alt+k"});
    QTRY_VERIFY_WITH_TIMEOUT(controller.boxWindow()->isVisible(), 5000);
    // Put the default back for the other cases.
    recorder = open_recorder();
    QVERIFY(recorder != nullptr);
    QTest::keyClick(recorder, Qt::Key_Space, Qt::ShiftModifier | Qt::AltModifier);
    QTRY_COMPARE(controller.hotKeyLabel(), before);
  }

  // Over a real GTK window (openbox managing the windows, a private session
  // and accessibility bus): the hot key opens the box, its chips show that
  // window read over AT-SPI, and a screenshot attaches with the screen's text.
  // A correction of a selection in a window that shows no editable text over
  // AT-SPI (the GTK window with its accessibility bridge off) goes in as a
  // paste: the window's text changes and the box says it was replaced.
  void correctionPastedWithoutEditableText() {
    QProcess wm;
    auto stopWm = qScopeGuard([&wm] {
      wm.kill();
      wm.waitForFinished(3000);
    });
    wm.start("openbox", {"--sm-disable"});
    QVERIFY(wm.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(zarp::island_tests::window_manager_running(), 20000);
    QProcess peer;
    auto stopPeer = qScopeGuard([&peer] {
      peer.kill();
      peer.waitForFinished(3000);
    });
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NO_AT_BRIDGE", "1");
    peer.setProcessEnvironment(environment);
    peer.start(QString::fromStdString(zarp::checkout::build_path(ZARP_GTK_CONTEXT_PEER).string()), {});
    QVERIFY(peer.waitForStarted(5000));
    QByteArray told;
    for (int i = 0; i < 300 && !told.contains("READY"); ++i) {
      peer.waitForReadyRead(100);
      told += peer.readAllStandardOutput();
    }
    QVERIFY2(told.contains("READY"), peer.readAllStandardError().constData());

    sent.clear();
    FloatBoxController controller([](const std::string& text) { sent.push_back(zarp::parse_json(text).value()); });
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]})");
    model.handleUpdate(R"({"type":"enabled","value":true})");
    controller.openBox();
    QTRY_VERIFY(controller.boxWindow()->isActive());
    model.context = FloatBoxContext{static_cast<std::int32_t>(peer.processId()), QStringLiteral("peer"),
                                    QStringLiteral("Trip notes"), QString(), QStringLiteral("Tickets")};
    model.grammar = FloatBoxGrammar{QStringLiteral("g1"),
                                    FloatBoxGrammar::Source::selection,
                                    QStringLiteral("Tickets"),
                                    QStringLiteral(" Tickets and visas\n"),
                                    true,
                                    false};
    told.clear();
    // What the person had copied before: back on the clipboard after the paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("the person's own words"));
    model.applyGrammar();
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    // Nothing is said before the paste keys went out.
    QVERIFY(!model.notice.has_value());
    QTRY_COMPARE_WITH_TIMEOUT(model.notice.value_or(QString()),
                              english ? QStringLiteral("Replaced in place.") : QStringLiteral("已替换原文。"), 10000);
    for (int i = 0; i < 100 && !told.contains("Tickets and visas"); ++i) {
      peer.waitForReadyRead(100);
      QCoreApplication::processEvents();
      told += peer.readAllStandardOutput();
    }
    QVERIFY2(told.contains("TEXT Passport\\nTickets and visas for Friday"), told.constData());
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("the person's own words"), 10000);

    // A process with no window of its own cannot take the paste: the
    // correction is only copied, and the notice says so.
    model.context->pid = static_cast<std::int32_t>(QCoreApplication::applicationPid());
    model.grammar = FloatBoxGrammar{QStringLiteral("g2"),
                                    FloatBoxGrammar::Source::selection,
                                    QStringLiteral("a"),
                                    QStringLiteral("b"),
                                    true,
                                    false};
    model.applyGrammar();
    QTRY_COMPARE(model.notice.value_or(QString()),
                 english
                     ? QStringLiteral("That app won't take the text directly; the correction is copied, paste it in.")
                     : QStringLiteral("那个应用不让直接替换，已复制改好的文字，粘贴即可。"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b"));
    controller.closeBox(false);
  }

  void hotKeyOverGtkWindow() {
    QProcess bus;
    auto stopBus = qScopeGuard([&bus] {
      bus.kill();
      bus.waitForFinished(3000);
    });
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1", "--nopidfile"});
    QVERIFY(bus.waitForReadyRead(20000));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    qunsetenv("NO_AT_BRIDGE");
    QProcess wm;
    auto stopWm = qScopeGuard([&wm] {
      wm.kill();
      wm.waitForFinished(3000);
    });
    wm.start("openbox", {"--sm-disable"});
    QVERIFY(wm.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(zarp::island_tests::window_manager_running(), 20000);
    QProcess peer;
    auto stopPeer = qScopeGuard([&peer] {
      peer.kill();
      peer.waitForFinished(3000);
    });
    peer.start(QString::fromStdString(zarp::checkout::build_path(ZARP_GTK_CONTEXT_PEER).string()), {});
    QVERIFY(peer.waitForStarted(5000));
    QByteArray told;
    for (int i = 0; i < 300 && !told.contains("READY"); ++i) {
      peer.waitForReadyRead(100);
      told += peer.readAllStandardOutput();
    }
    QVERIFY2(told.contains("READY"), peer.readAllStandardError().constData());
    QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(peer.processId()),
                                  "--name", "Trip notes", "windowactivate", "--sync"});

    sent.clear();
    FloatBoxController controller([](const std::string& text) { sent.push_back(zarp::parse_json(text).value()); });
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]})");
    model.handleUpdate(R"({"type":"enabled","value":true})");
    QTRY_VERIFY(controller.catWindow()->isVisible());
    QVERIFY(!controller.boxWindow()->isVisible());
    QProcess::execute("xdotool", {"key", "--clearmodifiers", "alt+shift+space"});
    QTRY_VERIFY_WITH_TIMEOUT(controller.boxWindow()->isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(model.context.has_value(), 10000);
    QCOMPARE(model.context->title, QStringLiteral("Trip notes"));
    QCOMPARE(model.context->selection, QStringLiteral("Tickets"));
    QCOMPARE(controller.viewModel().state()["context"].toMap()["title"].toString(), QStringLiteral("Trip notes"));
    save(controller.boxWindow(), "over-gtk");

    // A question about the screen captures it first; the request carries the
    // picture with the recognised text, and the turn shows it.
    model.useWindow = false;
    model.useSelection = false;
    model.draft = QStringLiteral("What does this window say on the screen?");
    model.submit();
    QTRY_VERIFY_WITH_TIMEOUT(!sent.empty() && sent.back()["action"] == "ask", 15000);
    QVERIFY(sent.back().contains("image"));
    const auto ocr = QString::fromStdString(sent.back()["ocr"].get<std::string>());
    if (!qEnvironmentVariableIsEmpty("FLOATBOX_SHOTS"))
      model.turns.front().shot->thumbnail.save(qEnvironmentVariable("FLOATBOX_SHOTS") + "/floatbox-sent-thumb.png");
    if (!qEnvironmentVariableIsEmpty("FLOATBOX_SHOTS")) {
      QFile out(qEnvironmentVariable("FLOATBOX_SHOTS") + "/floatbox-sent.jpg");
      out.open(QIODevice::WriteOnly);
      out.write(QByteArray::fromBase64(QByteArray::fromStdString(sent.back()["image"]["data"].get<std::string>())));
    }
    QVERIFY2(ocr.contains("Packing list") || ocr.contains("Passport"), qPrintable(ocr));
    QVERIFY(model.turns.front().shot);

    // Docked at the left edge the box opens as a sidebar and pushes the front
    // window aside; closing puts it back.
    controller.closeBox(true);
    QProcess search;
    search.start("xdotool",
                 {"search", "--onlyvisible", "--pid", QString::number(peer.processId()), "--name", "Trip notes"});
    QVERIFY(search.waitForFinished(5000));
    const auto gtkWindow = search.readAllStandardOutput().trimmed().split('\n').value(0).toUInt();
    QVERIFY(gtkWindow != 0);
    QProcess::execute("xdotool", {"windowmove", "--sync", QString::number(gtkWindow), "100", "200"});
    QProcess::execute("xdotool", {"windowactivate", "--sync", QString::number(gtkWindow)});
    QTest::qWait(300);
    const auto before = windowFrame(gtkWindow);
    QVERIFY(before);
    model.dock = FloatBoxDock::left;
    controller.openBox();
    QCOMPARE(model.form, FloatBoxForm::sidebar(true));
    QTRY_VERIFY_WITH_TIMEOUT(windowFrame(gtkWindow)->x() >= 380, 5000);
    QCOMPARE(controller.boxWindow()->geometry().width(), 380);
    controller.closeBox(false);
    QTRY_VERIFY_WITH_TIMEOUT(windowFrame(gtkWindow)->x() == before->x(), 5000);
  }

  // Without the clipboard history the box's "录屏" goes to the fallback
  // capture controller, which must still have a recorder: choose an area,
  // start from the recorder's bar, stop with the controller's record toggle,
  // and the movie comes back to the box as its attachment.
  void recordingWithoutTheHistory() {
    FloatBoxController controller([](const std::string&) {});
    auto& model = controller.model();
    model.handleUpdate(R"({"type":"enabled","value":true})");
    controller.openBox();
    QTRY_VERIFY(controller.boxWindow()->isVisible());
    zarp::capture::CaptureController& capture = zarp::capture::sharedCaptureController();
    model.toggleRecording();
    QVERIFY(model.recordingSince.has_value());
    QTRY_VERIFY_WITH_TIMEOUT(capture.selectionOpen(), 10000);
    zarp::capture::SelectionState& s = capture.selectionPanels().front()->state();
    s.mouseDown(QPointF(200, 200));
    s.mouseDragged(QPointF(520, 440));
    s.mouseUp(QPointF(520, 440));
    QVERIFY2(capture.recorder() != nullptr, "the fallback controller made no recorder");
    QVERIFY(!capture.recorder()->recording());
    // The module's bar: Return starts the video take.
    QWidget* bar = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->findChildren<QLineEdit*>().isEmpty()) bar = window;
      return bar != nullptr;
    }));
    if (QWidget* focused = bar->focusWidget()) focused->clearFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &enter);
    QVERIFY(capture.recorder()->recording());
    QTest::qWait(1200);
    capture.toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(model.pending.has_value(), 20000);
    QVERIFY(!model.recordingSince.has_value());
    QCOMPARE(capture.recorder(), nullptr);
  }
};

// Every case shows windows on an X display: ctest gives the run an X server
// of its own (scripts/own_xvfb); without one the application cannot start.
int main(int argc, char** argv) {
  // The settings file of this run only.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  FloatBoxViewTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "floatbox_view_test.moc"
