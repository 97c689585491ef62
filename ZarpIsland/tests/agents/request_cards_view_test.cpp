// The request cards' real views (AgentPanel.qml with its approval cards)
// over the real sessions' model and tab view, offscreen, with real held
// connections: a click on a card's button writes its reply, a question is
// answered by a click on its option, Control-N declines the oldest plan,
// and the edit link turns an edited dangerous command red. With
// ZARP_SCREENSHOT_DIR set, each card kind is saved there as a picture.
#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <memory>
#include <vector>

#include "../quick_tree.h"
#include "agent_panel_fixture.h"
#include "agent_views_support.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/requests/request_cards.h"
#include "held_hook.h"
#include "model/agents_view.h"
#include "model/island_model.h"
#include "recording_island.h"
#include "tips/island_tip_window.h"
#include "zarp/checkout/paths.h"

using namespace zarp::native_island;
using zarp::Json;

namespace {

Json waitEnvelope(const char* session, const char* tool, Json input, Json suggestions = Json::array()) {
  return Json{{"source", "claude"},
              {"mode", "wait"},
              {"payload",
               {{"hook_event_name", "PermissionRequest"},
                {"session_id", session},
                {"cwd", std::string("/work/") + session},
                {"prompt", "Tidy the build"},
                {"tool_name", tool},
                {"tool_input", std::move(input)},
                {"permission_suggestions", std::move(suggestions)}}}};
}

// After the list has settled (a request opens its session, rows move).
void clickOn(QQuickWindow& window, QQuickItem* item) {
  QVERIFY(item);
  QTest::qWait(100);
  zarp::native_island::testing::click_centre(window, item);
}

}  // namespace

class RequestCardsViewTest : public QObject {
  Q_OBJECT

  struct Fixture : testing::AgentPanelFixture {
    Fixture() { showPanel(420, 760); }
    // The open session shows its own requests inline: there first.
    QQuickItem* item(const QString& name) {
      if (QQuickItem* open = testing::find_item(window.rootObject(), "agent-session-expanded"))
        if (QQuickItem* found = testing::find_item(open, name)) return found;
      return testing::find_item(window.rootObject(), name);
    }
  };

 private slots:
  void a_click_on_a_permission_card_writes_its_reply() {
    Fixture f;
    QCOMPARE(f.window.status(), QQuickView::Ready);
    HeldHook bash, write;
    f.agents.handleAgentRequest(
        waitEnvelope("build", "Bash", {{"command", "npm run build"}, {"description", "Build the app"}},
                     Json::array({{{"type", "addRules"},
                                   {"rules", Json::array({{{"toolName", "Bash"}, {"ruleContent", "npm run build"}}})},
                                   {"behavior", "allow"},
                                   {"destination", "localSettings"}}})),
        bash.channel);
    f.agents.handleAgentRequest(
        waitEnvelope("notes", "Write",
                     {{"file_path", f.dir.filePath("notes.md").toStdString()}, {"content", "# Notes\n- one\n- two\n"}}),
        write.channel);
    QTRY_VERIFY(f.item("agent-action-allow"));
    QCOMPARE(f.item("agent-action-allow")->property("title").toString(),
             permissionCardLook(f.agents.requests()[0], {}).allowTitle);
    QVERIFY(f.item("agent-action-remember")->isVisible());
    QVERIFY(f.item("agent-diff"));
    // "Always allow" says on hover what it allows from now on, and where.
    {
      QQuickItem* remember = f.item("agent-action-remember");
      QTest::mouseMove(&f.window, QPoint(2, 2));
      QTest::mouseMove(&f.window,
                       remember->mapToScene(QPointF(remember->width() / 2, remember->height() / 2)).toPoint());
      QTRY_VERIFY_WITH_TIMEOUT(IslandTipWindow::shared().isShown(), 10000);
      QCOMPARE(IslandTipWindow::shared().title(),
               QString("Allow Bash(npm run build) from now on (this project (local))"));
      QTest::mouseMove(&f.window, QPoint(2, 2));
    }
    zarp::native_island::testing::save_shot(f.window, "agent-permission-card");
    if (qEnvironmentVariableIsSet("DUMP_TREE")) {
      std::function<void(QQuickItem*, int)> dump = [&](QQuickItem* item, int depth) {
        qDebug().noquote() << QString(depth * 2, ' ') << item->metaObject()->className() << item->objectName()
                           << item->x() << item->y() << item->width() << item->height() << item->isVisible();
        if (depth < 7)
          for (QQuickItem* child : item->childItems()) dump(child, depth + 1);
      };
      dump(f.item("agent-requests"), 0);
    }

    // The edit link, then an edited command the guard flags: red, no
    // remember button, "Allow edited".
    clickOn(f.window, f.item("agent-card-link-edit"));
    QTRY_VERIFY(f.item("agent-command-editor") && f.item("agent-command-editor")->isVisible());
    f.item("agent-command-editor")->setProperty("text", "rm -rf src");
    QTRY_VERIFY(f.item("agent-action-allow")->property("tone").toString() == "danger");
    QVERIFY(!f.item("agent-action-remember")->isVisible());
    zarp::native_island::testing::save_shot(f.window, "agent-permission-card-edited");
    clickOn(f.window, f.item("agent-action-allow"));
    QTRY_VERIFY(bash.answer().has_value());
    QVERIFY2(bash.answer()->find(R"("updatedInput":{"command":"rm -rf src")") != std::string::npos,
             bash.answer()->c_str());

    // The write's deny with a note: its session is listed, so its card
    // shows in that session's open view, opened from its row.
    QTRY_COMPARE(f.agents.requests().size(), size_t(1));
    QVERIFY(!f.item("agent-requests")->isVisible());
    clickOn(f.window, f.item("agent-row-build"));  // closes the first one's view
    QTRY_VERIFY(f.item("agent-row-notes"));
    clickOn(f.window, f.item("agent-row-notes"));
    QTRY_COMPARE(f.agents.detail(), std::optional<QString>("notes"));
    QTRY_VERIFY(f.item("agent-card-link-reason"));
    clickOn(f.window, f.item("agent-card-link-reason"));
    QTRY_VERIFY(f.item("agent-reason") && f.item("agent-reason")->isVisible());
    f.item("agent-reason")->setProperty("text", "  Keep notes in docs/ ");
    // Another session's news does not reset the card's own state.
    QPointer<QQuickItem> reasonField = f.item("agent-reason");
    f.agents.handleHookEvent(Json{{"source", "claude"},
                                  {"payload",
                                   {{"hook_event_name", "UserPromptSubmit"},
                                    {"session_id", "other"},
                                    {"cwd", "/work/other"},
                                    {"prompt", "Hello"}}}});
    QTest::qWait(50);
    QCOMPARE(f.item("agent-reason"), reasonField.data());
    QCOMPARE(reasonField->property("text").toString(), QStringLiteral("  Keep notes in docs/ "));
    zarp::native_island::testing::save_shot(f.window, "agent-permission-card-reason");
    clickOn(f.window, f.item("agent-action-deny"));
    QTRY_COMPARE(
        write.answer(),
        std::optional<std::string>(
            R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Keep notes in docs\/"},"hookEventName":"PermissionRequest"}})"
            "\n"));
    QTRY_VERIFY(f.agents.requests().empty());
  }

  void questions_and_plans_answer_from_their_cards_and_keys() {
    Fixture f;
    HeldHook plan, question;
    f.agents.handleAgentRequest(
        waitEnvelope("plan", "ExitPlanMode", {{"plan", "- [x] Read the parser\n- [ ] Split it up <b>now</b>"}}),
        plan.channel);
    f.agents.handleAgentRequest(
        waitEnvelope(
            "ask", "AskUserQuestion",
            {{"questions", Json::array({{{"question", "Which colour?"},
                                         {"header", "Colour"},
                                         {"options", Json::array({{{"label", "Red"}, {"description", "warm"}},
                                                                  {{"label", "Blue"}, {"description", "cool"}}})}}})}}),
        question.channel);
    // The first request opened its session, which shows its card inline;
    // the other listed session's card waits in that session's own view.
    QTRY_VERIFY(f.item("agent-plan-card"));
    QCOMPARE(f.agents.detail(), std::optional<QString>("plan"));
    // The plan is drawn by the journal's renderer, as replies are.
    QVERIFY(f.item("agent-plan-text")->inherits("zarp::native_island::TranscriptTextItem"));
    QTRY_VERIFY(f.item("agent-plan-text")->implicitHeight() > 0);
    QVERIFY(!f.item("agent-question-card"));
    QVERIFY(!f.item("agent-requests")->isVisible());
    zarp::native_island::testing::save_shot(f.window, "agent-plan-card");

    // Control-N declines the oldest request, the plan; the question stays.
    QVERIFY(f.view.handleRequestKey(Qt::Key_N, Qt::ControlModifier, QString(QChar(14)), false));
    QCOMPARE(plan.answer(), *permissionReply(false, "claude", {}, {}, denyMessage(QString())) + "\n");
    QCOMPARE(question.answer(), std::nullopt);

    // One single-choice question: a click on the second option answers.
    QTRY_VERIFY(!f.item("agent-plan-card"));
    clickOn(f.window, f.item("agent-row-plan"));  // closes the plan's session
    QTRY_VERIFY(f.item("agent-row-ask"));
    clickOn(f.window, f.item("agent-row-ask"));
    QTRY_VERIFY(f.item("agent-question-card"));
    zarp::native_island::testing::save_shot(f.window, "agent-question-card");
    QTRY_VERIFY(f.item("agent-option-1"));
    QTest::qWait(50);  // the list settles after the plan's card left
    clickOn(f.window, f.item("agent-option-1"));
    QTRY_VERIFY(question.answer().has_value());
    QVERIFY2(question.answer()->find(R"("answers":{"Which colour?":"Blue"})") != std::string::npos,
             question.answer()->c_str());
    QTRY_VERIFY(f.agents.requests().empty());
  }

  // A request whose session has no row (hidden here) gets a card of its
  // own above the list, and the tab's height counts it.
  void a_request_of_a_session_without_a_row_shows_above_the_list() {
    Fixture f;
    f.agents.handleHookEvent(Json{{"source", "claude"},
                                  {"payload",
                                   {{"hook_event_name", "UserPromptSubmit"},
                                    {"session_id", "shelved"},
                                    {"cwd", "/work/shelved"},
                                    {"prompt", "Tidy the build"}}}});
    f.agents.hideSession("shelved");
    HeldHook bash;
    f.agents.handleAgentRequest(
        waitEnvelope("shelved", "Bash", {{"command", "make clean\nmake a\nmake b\nmake c\nmake d\nmake e\nmake f"}}),
        bash.channel);
    QTRY_VERIFY(f.item("agent-requests") && f.item("agent-requests")->isVisible());
    // The view makes its cards when it lays itself out.
    QTRY_VERIFY(testing::find_item(f.item("agent-requests"), "agent-action-allow"));
    // Its toggle for the lines it hides names the logo that opens them.
    QCOMPARE(testing::find_item(f.item("agent-requests"), "agent-more-lines")->property("text").toString(),
             QString("1 more line. Click the logo to expand"));
    QCOMPARE(f.agents.standaloneRequests().size(), size_t(1));
    // The request turned the tab to what needs the user: the card and the
    // "Show all" line under the (empty) attention list.
    QVERIFY(f.agents.showsAttentionList());
    QCOMPARE(f.agents.agentPanelHeight(), 170.0 + 26);
    zarp::native_island::testing::save_shot(f.window, "agent-standalone-card");
    // Shown again in its own open session, the card has no logo: its
    // toggle is the text itself.
    f.agents.clearHiddenFlags();
    f.agents.openAgentDetail("shelved");
    QTRY_VERIFY(!f.item("agent-requests")->isVisible());
    QTRY_VERIFY(testing::find_item(f.item("agent-session-expanded"), "agent-more-lines"));
    QCOMPARE(testing::find_item(f.item("agent-session-expanded"), "agent-more-lines")->property("text").toString(),
             QString("1 more line. Click to expand"));
    clickOn(f.window, testing::find_item(f.item("agent-session-expanded"), "agent-action-allow"));
    QTRY_VERIFY(bash.answer().has_value());
    f.agents.hideSession("shelved");

    // A question card grows with its first question's options, 51 points
    // for one with a detail line, 38 without.
    HeldHook ask;
    f.agents.handleAgentRequest(
        waitEnvelope("shelved", "AskUserQuestion",
                     {{"questions",
                       Json::array({{{"question", "Which target?"},
                                     {"options",
                                      Json::array({{{"label", "Debug"}},
                                                   {{"label", "Release"}, {"description", "slower to build"}}})}}})}}),
        ask.channel);
    QTRY_VERIFY(f.item("agent-requests")->isVisible());
    QCOMPARE(f.agents.agentPanelHeight(), 168.0 + 38 + 51 + 26);
  }

  // As many held requests as the hub keeps, all of sessions without a row:
  // the view lists every card but makes only those in sight (and a
  // screen's worth around them), the tab's height stops at the cap, and
  // the last card, made once scrolled to, answers its own hook.
  void a_long_run_of_cards_makes_only_the_cards_in_sight() {
    Fixture f;
    std::vector<std::unique_ptr<HeldHook>> hooks;
    for (int s = 0; s < 8; ++s) {
      const std::string session = "shelved-" + std::to_string(s);
      f.agents.handleHookEvent(Json{{"source", "claude"},
                                    {"payload",
                                     {{"hook_event_name", "UserPromptSubmit"},
                                      {"session_id", session},
                                      {"cwd", "/work/" + session},
                                      {"prompt", "Tidy the build"}}}});
      f.agents.hideSession(QString::fromStdString(session));
      for (int r = 0; r < 4; ++r) {
        hooks.push_back(std::make_unique<HeldHook>());
        f.agents.handleAgentRequest(
            waitEnvelope(session.c_str(), "Bash", {{"command", "make part-" + std::to_string(r)}}),
            hooks.back()->channel);
      }
    }
    QCOMPARE(f.agents.standaloneRequests().size(), hooks.size());
    QQuickItem* list = testing::find_item(f.window.rootObject(), "agent-requests");
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), int(hooks.size()));
    const auto made = [&] {
      int n = 0;
      std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName().startsWith("agent-approval-")) ++n;
        for (QQuickItem* child : item->childItems()) walk(child);
      };
      walk(list);
      return n;
    };
    QTRY_VERIFY(made() > 0);
    QVERIFY2(made() < 12, qPrintable(QString("%1 of %2 cards made").arg(made()).arg(hooks.size())));
    QCOMPARE(list->height(), AgentSessionsModel::kMaxStandaloneCardsHeight);
    QCOMPARE(f.agents.agentPanelHeight(), AgentSessionsModel::kMaxStandaloneCardsHeight + 26);

    // A reason half typed on the first card...
    const QString first = f.agents.standaloneRequests().front().id;
    QQuickItem* firstCard = testing::find_item(list, "agent-approval-" + first);
    QVERIFY(firstCard);
    clickOn(f.window, testing::find_item(firstCard, "agent-card-link-reason"));
    QTRY_VERIFY(testing::find_item(firstCard, "agent-reason") &&
                testing::find_item(firstCard, "agent-reason")->isVisible());
    testing::find_item(firstCard, "agent-reason")->setProperty("text", "Not on the build machine");

    const QString last = f.agents.standaloneRequests().back().id;
    QVERIFY(!testing::find_item(list, "agent-approval-" + last));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY(testing::find_item(list, "agent-approval-" + last));
    zarp::native_island::testing::save_shot(f.window, "agent-cards-long-run-end");
    QTRY_VERIFY(!testing::find_item(list, "agent-approval-" + f.agents.standaloneRequests().front().id));
    QVERIFY2(made() < 12, qPrintable(QString("%1 cards made at the end").arg(made())));
    clickOn(f.window, testing::find_item(testing::find_item(list, "agent-approval-" + last), "agent-action-allow"));
    QTRY_VERIFY(hooks.back()->answer().has_value());
    QVERIFY2(hooks.back()->answer()->find(R"("behavior":"allow")") != std::string::npos,
             hooks.back()->answer()->c_str());
    QVERIFY(!hooks.front()->answer().has_value());

    // ...is still there when the card is made again, and is the one sent.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QTRY_VERIFY(testing::find_item(list, "agent-approval-" + first));
    firstCard = testing::find_item(list, "agent-approval-" + first);
    QTRY_VERIFY(testing::find_item(firstCard, "agent-reason") &&
                testing::find_item(firstCard, "agent-reason")->isVisible());
    QCOMPARE(testing::find_item(firstCard, "agent-reason")->property("text").toString(),
             QStringLiteral("Not on the build machine"));
    clickOn(f.window, testing::find_item(firstCard, "agent-action-deny"));
    QTRY_VERIFY(hooks.front()->answer().has_value());
    QVERIFY2(hooks.front()->answer()->find("Not on the build machine") != std::string::npos,
             hooks.front()->answer()->c_str());
  }
};

QTEST_MAIN(RequestCardsViewTest)
#include "request_cards_view_test.moc"
