// The island body's outline for the views: IslandShape.qml fills it as a
// QtQuick.Shapes path, from the same C++ outline the window's X shape uses.
#pragma once

#include <QObject>
#include <QString>

namespace zarp::native_island {

class IslandOutline : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // SVG path data of a body of width × height at this expansion.
  Q_INVOKABLE QString svgPath(double width, double height, double expansion) const;
};

// Makes ZarpIsland.SymbolGlyph and the ZarpIsland.IslandOutline singleton
// available to the island's views.
void register_island_view_types();

}  // namespace zarp::native_island
