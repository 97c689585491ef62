// For the end-to-end tests: with ZARP_FLOATBOX_PROBE naming a file, the
// float box writes what it shows there after every repaint of its windows
// and every change of its model: whether the box and the cat are up and
// where, the view model's state, the answer blocks as drawn (in order) and
// the named controls' places on screen. Written through a temporary file
// and a rename, as the island's probe.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace zarp::native_island::floatbox {

class FloatBoxController;

class FloatBoxProbe : public QObject {
 public:
  static std::unique_ptr<FloatBoxProbe> from_environment(FloatBoxController& controller);
  FloatBoxProbe(FloatBoxController& controller, QString path);

 private:
  void writeSoon();
  void write();

  FloatBoxController& controller_;
  QString path_;
  bool writeQueued_ = false;
};

}  // namespace zarp::native_island::floatbox
