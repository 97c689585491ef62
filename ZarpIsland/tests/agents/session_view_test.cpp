// The open session's real view (AgentPanel.qml with AgentSessionExpanded)
// over the real sessions' model, offscreen, with a real transcript file and
// a real tmux pane: the rows show and follow new lines (the ticker finds the
// changed stamp), a tool run folds and opens, new lines while scrolled up
// bring the pill and its click goes back down, a reopened session shows its
// cached transcript and its draft at once, a line typed in the composer
// reaches the pane and shows as the pending message, a failed send keeps the
// draft, pasted pictures land private. With ZARP_SCREENSHOT_DIR set, the
// views are saved there.
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <sys/stat.h>

#include "../quick_tree.h"
#include "agent_panel_fixture.h"
#include "agent_views_support.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/jump/jump_plan.h"
#include "agents/session/input_route.h"
#include "model/agents_view.h"
#include "model/island_model.h"
#include "recording_island.h"
#include "tips/island_tip_window.h"
#include "zarp/checkout/paths.h"
#include "zarp/testing/peers.h"

using namespace zarp::native_island;
using zarp::Json;

namespace {

QByteArray jsonLine(const Json& record) { return QByteArray::fromStdString(zarp::dump_json(record)) + "\n"; }
Json userLine(const std::string& text) {
  return {{"type", "user"}, {"message", {{"role", "user"}, {"content", text}}}};
}
Json assistantLine(Json content) {
  return {{"type", "assistant"}, {"message", {{"role", "assistant"}, {"content", std::move(content)}}}};
}
Json textBlock(const std::string& text) { return {{"type", "text"}, {"text", text}}; }
Json toolBlock(const std::string& name, Json input) {
  return {{"type", "tool_use"}, {"name", name}, {"input", std::move(input)}};
}

void append(const QString& path, const QByteArray& data) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::Append));
  file.write(data);
}

}  // namespace

class SessionViewTest : public QObject {
  Q_OBJECT

  struct Fixture : zarp::native_island::testing::AgentPanelFixture {
    QString transcript = dir.filePath("session.jsonl");
    std::optional<QString> tmux;
    Fixture() {
      AgentSessionView::resetStores();
      view.sessionTools.routes.home = dir.path();
      view.sessionTools.routes.tmux = std::nullopt;
      view.sessionTools.routes.keyDelayMs = 50;
      view.sessionTools.pasteFolder = dir.filePath("paste");
      showPanel(460, 620);
    }
    ~Fixture() {
      if (tmux) runBounded(*tmux, {"kill-server"}, kTmuxTimeoutMs);
    }
    QQuickItem* item(const QString& name) { return zarp::native_island::testing::find_item(window.rootObject(), name); }
    AgentSessionView* open() { return view.sessionView(); }
    void addSession(const QString& id, AgentStatus status, const QString& tty = {}) {
      AgentSession session;
      session.id = id;
      session.source = "claude";
      session.cwd = "/work/parser";
      session.status = status;
      session.prompt = "Split the parser";
      session.transcript = transcript;
      session.tty = tty;
      session.started = session.updated = QDateTime::currentDateTimeUtc().addSecs(-300);
      session.turnStarted = QDateTime::currentDateTimeUtc().addSecs(-42);
      AgentSessionMap map = agents.agents();
      map[id] = session;
      agents.setAgents(map);
    }
  };

 private slots:
  // What an agent wrote reads in the order it was written: the
  // bidirectional controls show as marks. A session in a terminal that takes
  // no input from here says so and offers the jump.
  void bidi_controls_show_as_marks_and_a_terminal_without_input_offers_the_jump() {
    Fixture f;
    QFile::remove(f.transcript);
    append(f.transcript,
           jsonLine(userLine("Clean up")) +
               jsonLine(assistantLine(Json::array({textBlock("I will run \u202e~ fr- mr\u202c now."),
                                                   toolBlock("Bash", {{"command", "echo \u2067x\u2069"}})}))) +
               jsonLine(assistantLine(Json::array({textBlock("Done.")}))));
    f.addSession("s1", AgentStatus::waiting, "/dev/pts/999999");
    f.agents.openAgentDetail("s1");
    QTRY_VERIFY(f.open() && f.open()->loaded() && f.open()->items().size() >= 4);
    QStringList texts;
    for (const QVariantMap& row : f.open()->rowsModel()->rows()) {
      texts << row.value("text").toString();
      for (const QString& line : row.value("lines").toStringList()) texts << line;
    }
    QVERIFY2(texts.contains("I will run <U+202E>~ fr- mr<U+202C> now."), qPrintable(texts.join(" | ")));
    for (const QString& text : texts)
      for (const QChar c : text) QVERIFY2(c.unicode() != 0x202E && c.unicode() != 0x2067, qPrintable(text));

    QTRY_COMPARE(f.open()->state().value("composer").toMap().value("placeholder").toString(),
                 QString("Input from the island reaches only sessions in tmux, kitty or WezTerm; click the session "
                         "above to reply in its terminal"));
    QTRY_VERIFY(f.item("agent-composer-jump") && f.item("agent-composer-jump")->isVisible());
    QCOMPARE(f.item("agent-composer-jump")->property("text").toString(), QString("Go to terminal"));
  }

  void the_transcript_shows_follows_and_folds() {
    Fixture f;
    QFile::remove(f.transcript);
    append(f.transcript,
           jsonLine(userLine("Split the parser into a lexer and a reader, please.")) +
               jsonLine(assistantLine(Json::array({textBlock("Looking at **parser.cpp** first."),
                                                   toolBlock("Bash", {{"command", "wc -l src/parser.cpp"}}),
                                                   toolBlock("Read", {{"file_path", "src/parser.cpp"}})}))) +
               jsonLine(assistantLine(Json::array(
                   {textBlock("The parser has two jobs:\n\n- turning bytes into tokens\n- reading tokens into "
                              "records\n\nI'll split them into `lexer.cpp` and `reader.cpp`.")}))));
    f.addSession("s1", AgentStatus::working);
    f.agents.openAgentDetail("s1");
    QTRY_VERIFY(f.open() && f.open()->loaded() && f.open()->items().size() == 5);
    QTRY_VERIFY(f.item("agent-session-expanded"));
    QTRY_VERIFY(f.item("agent-tool-group"));
    QVERIFY(f.item("agent-reply-text"));
    QVERIFY(f.item("agent-thinking")->isVisible());
    QVERIFY(f.item("agent-session-summary")->property("text").toString().contains("started"));
    // The folded run: two tools in one header; a click opens it.
    QQuickItem* group = f.item("agent-tool-group");
    zarp::native_island::testing::click_centre(f.window, group);
    QTRY_COMPARE(f.open()->rowsModel()->rows()[2].value("open").toBool(), true);
    QCOMPARE(f.open()->rowsModel()->rows()[2].value("text").toString(), QString("Ran a command, used a tool"));
    zarp::native_island::testing::save_shot(f.window, "agent-session-expanded");
    // The open row's jump button says on hover where it goes.
    {
      QQuickItem* jump = f.item("agent-jump-s1");
      QVERIFY(jump && jump->isVisible());
      QTest::mouseMove(&f.window, QPoint(2, 2));
      QTest::mouseMove(&f.window, jump->mapToScene(QPointF(jump->width() / 2, jump->height() / 2)).toPoint());
      QTRY_VERIFY_WITH_TIMEOUT(IslandTipWindow::shared().isShown(), 10000);
      QCOMPARE(IslandTipWindow::shared().title(), QString("Go to Terminal"));
      QTest::mouseMove(&f.window, QPoint(2, 2));
    }

    // A new line at the end: the ticker reads it; the list stays at its end.
    QQuickItem* list = f.item("agent-transcript");
    append(f.transcript, jsonLine(assistantLine(Json::array({textBlock("Split done; the tests pass.")}))));
    QTRY_COMPARE_WITH_TIMEOUT(f.open()->items().size(), 6, 10000);
    QTRY_VERIFY(list->property("contentY").toDouble() + list->height() >=
                list->property("contentHeight").toDouble() - 24);
    QVERIFY(!f.item("agent-new-messages")->isVisible());

    // Scrolled up, new lines bring the pill; its click goes back down.
    list->setProperty("contentY", 0);
    QTRY_VERIFY(!f.open()->scroll().follow);
    append(f.transcript, jsonLine(assistantLine(Json::array({textBlock("One more note.")}))));
    QTRY_VERIFY_WITH_TIMEOUT(f.item("agent-new-messages")->isVisible(), 10000);
    QCOMPARE(list->property("contentY").toDouble(), 0.0);
    zarp::native_island::testing::save_shot(f.window, "agent-session-new-messages");
    QQuickItem* pill = f.item("agent-new-messages");
    zarp::native_island::testing::click_centre(f.window, pill);
    QTRY_VERIFY(!f.item("agent-new-messages")->isVisible());
    QTRY_VERIFY(list->property("contentY").toDouble() > 0);

    // Reopened: the cached transcript and the draft show at once.
    f.open()->setDraft("half a thought");
    f.agents.toggleAgentDetail("s1");
    QTRY_VERIFY(!f.open());
    QCOMPARE(AgentSessionView::storedDraft("s1")->text, QString("half a thought"));
    f.agents.toggleAgentDetail("s1");
    QVERIFY(f.open());
    QVERIFY(f.open()->loaded());
    QCOMPARE(f.open()->items().size(), 7);
    QCOMPARE(f.open()->draft(), QString("half a thought"));
    f.open()->setDraft("");
    QVERIFY(!AgentSessionView::storedDraft("s1"));
  }

  void the_composer_sends_to_a_real_tmux_pane() {
    Fixture f;
    f.tmux = tmuxPath();
    if (!f.tmux && zarp::test_support::peers_required())
      QFAIL("missing test peer: tmux (scripts/bootstrap installs it)");
    if (!f.tmux) QSKIP("tmux (scripts/bootstrap installs it)");
    qputenv("TMUX_TMPDIR", f.dir.path().toUtf8());
    qunsetenv("TMUX");
    QVERIFY(runBounded(*f.tmux,
                       {"new-session", "-d", "-s", "agent", "-x", "100", "-y", "20", "sh -c 'stty raw -echo; cat -v'"},
                       kTmuxTimeoutMs));
    const auto tty = runBounded(*f.tmux, {"display-message", "-p", "-t", "agent", "#{pane_tty}"}, kTmuxTimeoutMs);
    QVERIFY(tty);
    f.view.sessionTools.routes.tmux = f.tmux;
    QFile::remove(f.transcript);
    append(f.transcript, jsonLine(userLine("Split the parser")) +
                             jsonLine(assistantLine(Json::array({textBlock("Done. Anything else?")}))));
    f.addSession("s2", AgentStatus::ready, tty->trimmed());
    f.agents.openAgentDetail("s2");
    QTRY_VERIFY(f.open() && f.open()->route().has_value());
    QCOMPARE(f.open()->route()->kind, AgentInputRoute::Kind::tmux);
    QTRY_VERIFY(f.item("agent-composer-field"));
    QQuickItem* field = f.item("agent-composer-field");
    QTRY_VERIFY(field->isEnabled());
    field->forceActiveFocus();
    for (const char c : std::string("- fix the lexer")) QTest::keyClick(&f.window, c);
    QTRY_COMPARE(f.open()->draft(), QString("- fix the lexer"));
    zarp::native_island::testing::save_shot(f.window, "agent-session-composer");
    QTest::keyClick(&f.window, Qt::Key_Return);
    auto screen = [&] {
      return runBounded(*f.tmux, {"capture-pane", "-p", "-t", "agent"}, kTmuxTimeoutMs).value_or(QString());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(screen().contains("- fix the lexer^M"), qPrintable(screen()), 5000);
    // Sent: the composer is empty and the message shows, pending, at 60 %.
    QTRY_VERIFY(f.open()->pending().has_value());
    QCOMPARE(f.open()->pending()->text, QString("- fix the lexer"));
    QCOMPARE(f.open()->pending()->before, QString("Split the parser"));
    QCOMPARE(f.open()->draft(), QString());
    QCOMPARE(field->property("text").toString(), QString());
    QTRY_VERIFY(f.item("agent-transcript-pending"));
    // The transcript then shows it: the pending message goes.
    append(f.transcript, jsonLine(userLine("- fix the lexer")));
    QTRY_VERIFY_WITH_TIMEOUT(!f.open()->pending().has_value(), 10000);

    // The pane gone: the send fails, the draft stays with the note.
    runBounded(*f.tmux, {"kill-server"}, kTmuxTimeoutMs);
    f.open()->setDraft("second try");
    f.open()->sendDraft();
    QTRY_VERIFY_WITH_TIMEOUT(!f.open()->sending() && !f.open()->sendNote().isEmpty(), 5000);
    QCOMPARE(f.open()->sendNote(), terminalSendFailedText());
    QCOMPARE(f.open()->draft(), QString("second try"));
    QVERIFY(!f.open()->pending().has_value());
  }

  void cards_of_the_transcript_and_the_codex_question() {
    Fixture f;
    QFile::remove(f.transcript);
    append(
        f.transcript,
        jsonLine(userLine("Split the parser")) +
            jsonLine(assistantLine(Json::array(
                {toolBlock("mcp__x__ccd_turn__update_plan",
                           {{"items", Json::array({{{"content", "Read the parser"}, {"status", "completed"}},
                                                   {{"content", "Split it"}, {"status", "in_progress"}},
                                                   {{"content", "Run the tests"}}})}})}))) +
            jsonLine(assistantLine(Json::array({toolBlock(
                "mcp__x__ccd_turn__wrap_up", {{"recap", "Split the parser in two."},
                                              {"ask", "Run the tests now?"},
                                              {"actions", "[{\"label\":\"Run them\"},{\"label\":\"Not yet\"}]"}})}))));
    f.addSession("c1", AgentStatus::question);
    AgentSession session = f.agents.agents().at("c1");
    session.codexQuestion =
        AgentCodexQuestion{"call_1",
                           "Which one?",
                           {{"Which file first?", {{"lexer.cpp", "the tokens"}, {"reader.cpp", ""}}},
                            {"Keep the old name?", {{"Yes", ""}}}}};
    AgentSessionMap map = f.agents.agents();
    map["c1"] = session;
    f.agents.setAgents(map);
    f.agents.openAgentDetail("c1");
    QTRY_VERIFY(f.open() && f.open()->items().size() == 3);
    QTRY_VERIFY(f.item("agent-task-list") && f.item("agent-next-step"));
    QTRY_VERIFY(f.item("agent-codex-question"));
    const QVariantList items = f.open()->state().value("codexQuestion").toMap().value("items").toList();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[1].toMap().value("options").toList().size(), 1);
    QVERIFY(!zarp::native_island::testing::texts_showing(f.window.rootObject(), "Which file first?").empty());
    zarp::native_island::testing::save_shot(f.window, "agent-session-cards");
    // A suggested action of a terminal session: its terminal comes forward.
    QQuickItem* action = f.item("agent-next-action-1");
    QVERIFY(action);
    zarp::native_island::testing::click_centre(f.window, action);
    QTRY_COMPARE(f.host.jumped, std::vector<QString>{"c1"});
    // Such a press leaves the card as it was: nothing in progress, every
    // button as opaque and as pressable as before.
    QCOMPARE(f.item("agent-next-step")->property("pressing").toString(), QString());
    QCOMPARE(f.item("agent-next-action-0")->opacity(), 1.0);
    zarp::native_island::testing::click_centre(f.window, f.item("agent-next-action-0"));
    QTRY_COMPARE(f.host.jumped.size(), size_t(2));
    // The question is answered in the session's app.
    f.open()->answerCodexQuestion();
    QCOMPARE(f.host.jumped.size(), size_t(3));
    // Out of the question status, the card goes.
    session.status = AgentStatus::working;
    map["c1"] = session;
    f.agents.setAgents(map);
    QTRY_VERIFY(!f.item("agent-codex-question"));
  }

  void the_done_card_shows_and_return_jumps() {
    Fixture f;
    f.host.flags["agentRevealOnDone"] = true;
    f.addSession("d1", AgentStatus::ready);
    AgentSession session = f.agents.agents().at("d1");
    session.lastMessage = "Split the parser; **all** tests pass.";
    AgentSessionMap map = f.agents.agents();
    map["d1"] = session;
    f.agents.setAgents(map);
    f.agents.handleTurnEnded(session, QString("done"));
    QTRY_VERIFY(f.agents.doneReveal().has_value());
    QTRY_VERIFY(f.item("agent-done-card"));
    QCOMPARE(f.item("agent-done-title")->property("text").toString(), QString("Finished this turn"));
    QCOMPARE(f.item("agent-done-message")->property("text").toString(), QString("Split the parser; all tests pass."));
    zarp::native_island::testing::save_shot(f.window, "agent-done-card");
    // Return while typing does not jump; otherwise it does, and the card goes.
    QVERIFY(!f.view.handleDoneKey(Qt::Key_Return, 0, true));
    QVERIFY(!f.view.handleDoneKey(Qt::Key_Return, Qt::ShiftModifier, false));
    QVERIFY(f.view.handleDoneKey(Qt::Key_Return, 0, false));
    QCOMPARE(f.host.jumped, std::vector<QString>{"d1"});
    QVERIFY(!f.agents.unread().contains("d1"));
    QTRY_VERIFY(!f.item("agent-done-card"));
  }

  void pasted_pictures_are_attached_and_written_privately() {
    Fixture f;
    f.addSession("s3", AgentStatus::ready);
    f.agents.openAgentDetail("s3");
    QTRY_VERIFY(f.open());
    AgentSessionView& v = *f.open();
    // Text on the clipboard: the ordinary paste goes on.
    QMimeData text;
    text.setText("just words");
    QVERIFY(!v.pasteFrom(&text));
    // Copied image files are used where they lie; a repeat adds nothing.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = f.dir.filePath("shot.PNG");
    QVERIFY(picture.save(file, "PNG"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(f.dir.filePath("notes.txt"))});
    QVERIFY(v.pasteFrom(&files));
    QVERIFY(v.pasteFrom(&files));
    QCOMPARE(v.images(), QList<QUrl>{QUrl::fromLocalFile(file)});
    // A picture without a file: a new PNG in the private paste folder.
    QMimeData image;
    image.setImageData(picture);
    QVERIFY(v.pasteFrom(&image));
    QCOMPARE(v.images().size(), 2);
    const QString written = v.images()[1].toLocalFile();
    QVERIFY(QFileInfo(written).fileName().startsWith("paste-"));
    QCOMPARE(QFileInfo(written).fileName().size(), 18);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(written).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
    QCOMPARE(::stat(QFile::encodeName(f.dir.filePath("paste")).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    QTRY_VERIFY(f.item("agent-composer-image"));
    // A folder of someone else's making (a link) is refused.
    QDir().mkpath(f.dir.filePath("elsewhere"));
    QFile::link(f.dir.filePath("elsewhere"), f.dir.filePath("linked"));
    f.view.sessionTools.pasteFolder = f.dir.filePath("linked");
    f.agents.toggleAgentDetail("s3");
    f.agents.toggleAgentDetail("s3");
    QVERIFY(f.open());
    QVERIFY(!f.open()->pasteFrom(&image));
    QCOMPARE(QDir(f.dir.filePath("elsewhere")).entryList(QDir::Files).size(), 0);
    // A click on a thumbnail removes it (and its duplicates).
    f.open()->removeImage(file);
    QCOMPARE(f.open()->images().size(), 1);
  }
};

QTEST_MAIN(SessionViewTest)
#include "session_view_test.moc"
