/*
 * Keeps a JSON snapshot of the float box up to date on disk. Signals from the two windows and the
 * view model all end in writeSoon(), which folds a burst of them into one queued write(). That
 * call reads everything afresh from the controller, so a snapshot shows the state when it is
 * written, not when the signal came. The controller is held by reference and has to outlive the
 * probe.
 */
#include "controller/floatbox_probe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QSaveFile>

#include "controller/probe.h"
#include "floatbox/floatbox_controller.h"
#include "zarp/base/json.h"

namespace zarp::native_island::floatbox {

namespace {

// The answer blocks as the view draws them, in tree order: their kind
// (named after "floatbox-block-") and place.
void collect_blocks(QQuickItem* item, Json& out) {
  // A hidden or fully transparent item ends the walk here, so its children are left out even if
  // their own flags say visible.
  if (item == nullptr || !item->isVisible() || item->opacity() <= 0) return;
  static const QString prefix = QStringLiteral("floatbox-block-");
  // A block without height is not listed, but its children are still visited below.
  if (item->objectName().startsWith(prefix) && item->height() > 0) {
    Json block = rect_json(QRectF(item->mapToGlobal(QPointF(0, 0)), QSizeF(item->width(), item->height())));
    block["kind"] = item->objectName().mid(prefix.size()).toStdString();
    out.push_back(std::move(block));
  }
  for (QQuickItem* child : item->childItems()) collect_blocks(child, out);
}

Json window_json(QQuickView* window) {
  if (window == nullptr) return Json{{"visible", false}};
  Json shown = rect_json(window->geometry());
  shown["visible"] = window->isVisible();
  return shown;
}

}  // namespace

// Null when the variable is unset or empty, so callers must expect to have no probe.
std::unique_ptr<FloatBoxProbe> FloatBoxProbe::from_environment(FloatBoxController& controller) {
  const QString path = qEnvironmentVariable("ZARP_FLOATBOX_PROBE");
  if (path.isEmpty()) return nullptr;
  return std::make_unique<FloatBoxProbe>(controller, path);
}

FloatBoxProbe::FloatBoxProbe(FloatBoxController& controller, QString path)
    : controller_(controller), path_(std::move(path)) {
  for (QQuickView* window : {controller_.boxWindow(), controller_.catWindow()}) {
    if (window == nullptr) continue;
    // The render thread may emit frameSwapped; with `this` as context the lambda runs on the
    // probe's thread, so writeQueued_ needs no lock. The context also ends the connection when the
    // probe is destroyed.
    connect(window, &QQuickWindow::frameSwapped, this, [this] { writeSoon(); });
    connect(window, &QWindow::visibleChanged, this, [this] { writeSoon(); });
    // A resting cat draws no frame, so a move is told of its own.
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
      connect(window, changed, this, [this] { writeSoon(); });
  }
  connect(&controller_.viewModel(), &FloatBoxViewModel::changed, this, [this] { writeSoon(); });
  writeSoon();
}

void FloatBoxProbe::writeSoon() {
  if (writeQueued_) return;
  writeQueued_ = true;
  QMetaObject::invokeMethod(
      this, [this] { write(); }, Qt::QueuedConnection);
}

void FloatBoxProbe::write() {
  // Cleared before anything is read, so a change that arrives during the write queues another one.
  writeQueued_ = false;
  QQuickView* box = controller_.boxWindow();
  Json controls = Json::object();
  Json blocks = Json::array();
  // With the box hidden or absent, controls stays an empty object and blocks an empty array; both
  // keys are still written.
  if (box != nullptr && box->isVisible()) {
    collect_controls(box->rootObject(), controls);
    collect_blocks(box->rootObject(), blocks);
  }
  // The conversation's rows beside the box's map, as the thread reads them
  // (without an answer's blocks, which the probe lists as drawn).
  QVariantMap shown = controller_.viewModel().state();
  QVariantList turns;
  const auto& rows = controller_.viewModel().turns();
  for (int i = 0; i < rows.count(); ++i) {
    QVariantMap row = rows.row(i);
    row.remove(QStringLiteral("blocks"));
    turns << row;
  }
  shown[QStringLiteral("turns")] = turns;
  const QByteArray state = QJsonDocument(QJsonObject::fromVariantMap(shown)).toJson(QJsonDocument::Compact);
  Json probe = {
      {"enabled", controller_.enabled()},
      {"box", window_json(box)},
      {"cat", window_json(controller_.catWindow())},
      {"state", parse_json(state.toStdString()).value_or(Json::object())},
      {"blocks", std::move(blocks)},
      {"controls", std::move(controls)},
  };
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  const std::string text = dump_json(probe);
  file.write(text.data(), static_cast<qint64>(text.size()));
  // Only the commit replaces the target file. If a write failed, it leaves the previous snapshot
  // in place.
  file.commit();
}

}  // namespace zarp::native_island::floatbox
