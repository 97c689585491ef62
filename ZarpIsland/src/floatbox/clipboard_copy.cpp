#include "floatbox/clipboard_copy.h"

#include <QStringList>

namespace zarp::native_island::floatbox {

std::shared_ptr<QMimeData> copyOfClipboard(const QClipboard& clipboard) {
  auto copy = std::make_shared<QMimeData>();
  const QMimeData* held = clipboard.mimeData();
  if (held == nullptr) return copy;
  // Only the forms a person pastes: reading every target another program
  // offers would ask it for each in turn.
  static const QStringList kept = {QStringLiteral("text/plain"), QStringLiteral("text/html"),
                                   QStringLiteral("text/uri-list"), QStringLiteral("image/png")};
  const QStringList offered = held->formats();
  for (const auto& format : kept)
    if (offered.contains(format)) copy->setData(format, held->data(format));
  if (held->hasText() && !copy->hasFormat(QStringLiteral("text/plain"))) copy->setText(held->text());
  return copy;
}

void restoreClipboard(QClipboard& clipboard, const std::shared_ptr<QMimeData>& copy) {
  if (!copy || copy->formats().isEmpty()) {
    clipboard.clear();
    return;
  }
  auto* fresh = new QMimeData;
  for (const auto& format : copy->formats()) fresh->setData(format, copy->data(format));
  clipboard.setMimeData(fresh);  // the clipboard owns it
}

}  // namespace zarp::native_island::floatbox
