// For the end-to-end tests: with ZARP_ISLAND_PROBE naming a file, the island
// writes what it shows there (its state, the body's and the named controls'
// places on screen, and how long the last snapshot took to reach the screen)
// when a reader asks for it by creating "<file>.ask": the state is built then
// and the ask removed once the file is written (through a temporary file and
// a rename). Building it after every frame cost the main thread more than
// the frames of a moving agents tab did.
#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "zarp/base/json.h"

class QQuickItem;
class QRectF;

namespace zarp::native_island {

class IslandController;

// A rectangle as {x, y, width, height}.
Json rect_json(const QRectF& r);
// Every visible item with an object name, by name, in screen coordinates
// (the island's and the tray panel's probes).
void collect_controls(QQuickItem* item, Json& out);

class StateProbe : public QObject {
 public:
  static std::unique_ptr<StateProbe> from_environment(IslandController& controller);
  StateProbe(IslandController& controller, QString path);

  // A snapshot was applied: the next repaint closes the measure.
  void snapshotApplied();
  // Answers a waiting ask once the event loop is free (also when a menu
  // shows or closes, whose own loop may hold the reader's ask).
  void writeSoon();

 private:
  void write();

  IslandController& controller_;
  QString path_;
  QString ask_;
  QFileSystemWatcher folder_;
  QElapsedTimer sinceSnapshot_;
  bool awaitingFrame_ = false;
  double lastSnapshotToFrameMs_ = -1;
  bool writeQueued_ = false;
  // What the file holds: a frame that changed nothing the probe shows is
  // not written (and synced) again.
  std::string written_;
};

}  // namespace zarp::native_island
