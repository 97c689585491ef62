// The Qt Quick peer of the idle benchmarks: the least a Qt Quick program
// does to show a static window (a rectangle and a line of text), left alone.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickView>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQuickView view;
  view.setTitle(QStringLiteral("Bare Qt Quick"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({});
  QQmlComponent component(view.engine());
  component.setData(
      "import QtQuick\n"
      "Rectangle { width: 420; height: 200; color: \"#1c1c1e\"\n"
      "  Text { anchors.centerIn: parent; color: \"white\"; text: \"Bare Qt Quick\"; textFormat: Text.PlainText } }\n",
      QUrl());
  view.setContent(QUrl(), &component, component.create());
  view.show();
  return app.exec();
}
