// What the tests of the git panel's real views share: an engine that gives
// the views what the island's engine gives them (the board's view as `git`,
// an island model, a controller that only clicks would call), and a view
// file of ZarpIsland/qml loaded in a window of its own.
#pragma once

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSize>
#include <memory>
#include <string>

#include "git/git_board_view.h"
#include "model/island_model.h"
#include "zarp/checkout/paths.h"

namespace zarp::native_island::testing {

class PanelViews {
 public:
  explicit PanelViews(GitBoardView& git) : island_(&ignore_host, nullptr) {
    engine_.rootContext()->setContextProperty("git", &git);
    engine_.rootContext()->setContextProperty("island", &island_);
    engine_.rootContext()->setContextProperty("controller", &controller_);
  }

  // `file` (under ZarpIsland/qml) in a window of `size`, its root sized to
  // the window when `fill`; the caller checks its status.
  std::unique_ptr<QQuickView> load(const std::string& file, QSize size, bool fill = true) {
    auto view = std::make_unique<QQuickView>(&engine_, nullptr);
    if (fill) view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    view->setSource(QUrl::fromLocalFile(
        QString::fromStdString(zarp::checkout::source_path(ZARP_ISLAND_QML_DIR "/" + file).string())));
    return view;
  }

 private:
  static void ignore_host(const char*) {}

  IslandModel island_;
  QObject controller_;
  QQmlEngine engine_;  // last: gone before what it shows
};

}  // namespace zarp::native_island::testing
