// The agents' panel (AgentPanel.qml) offscreen over the real sessions' model
// and tab view, with the context its QML reaches for, for the tests that
// drive the panel's real views. A test sets what it needs on the model and
// the view first, then calls showPanel.
#pragma once

#include <QColor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include "agent_views_support.h"
#include "agents/hub/agent_sessions_model.h"
#include "model/agents_view.h"
#include "model/island_model.h"
#include "recording_island.h"
#include "zarp/checkout/paths.h"

namespace zarp::native_island::testing {

struct AgentPanelFixture {
  QTemporaryDir dir;
  RecordingIsland host;
  AgentSessionsModel agents{dir.path(), host, nullptr};
  IslandModel island{[](const char*) {}, nullptr};
  AgentsView view{agents, island};
  QObject controller;
  QQmlEngine engine;
  QQuickView window{&engine, nullptr};

  AgentPanelFixture() {
    register_session_view_types();
    agents.terminalProbe = [](const QString&) { return true; };
    agents.setAgentHooks(true);
  }

  void showPanel(int width, int height) {
    engine.rootContext()->setContextProperty("agents", &view);
    engine.rootContext()->setContextProperty("island", &island);
    engine.rootContext()->setContextProperty("controller", &controller);
    window.setColor(QColor("#1C1C1E"));
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setSource(QUrl::fromLocalFile(
        QString::fromStdString(zarp::checkout::source_path("ZarpIsland/qml/agents/AgentPanel.qml").string())));
    window.resize(width, height);
    window.show();
    window.rootObject()->setWidth(width);
    (void)QTest::qWaitForWindowExposed(&window);
  }
};

}  // namespace zarp::native_island::testing
